// What passes between the module and a host player: the descriptor that
// QueryModule returns, the entry points it names, and the audio record of a
// render call. A host includes this header alone; it reaches the module only
// through the library loader and the descriptor.
#pragma once

#include <cstddef>
#include <cstdint>

// cdecl, the platform's default C calling convention, written out on 32-bit
// Windows where others exist: the player calls every function that way.
#if defined(_WIN32) && !defined(_WIN64)
#define KELVANE_CDECL __cdecl
#else
#define KELVANE_CDECL
#endif

namespace kelvane {

// Both records are laid out field after field with no gaps, as the host reads
// them; with 4-byte addresses this is also their natural layout.
#pragma pack(push, 1)

// The audio of one frame: two channels of 512 signed 8-bit samples.
struct HostFrame {
  std::uint32_t hostWord;       // the host's own; never read by the module
  std::int8_t samples[2][512];  // [0] drives the upper half, [1] the lower
};

using ModuleInitFn = void(KELVANE_CDECL*)();
using ModuleRenderFn = std::int32_t(KELVANE_CDECL*)(std::uint32_t* pixels, std::int32_t width,
                                                    std::int32_t height, std::int32_t pitch,
                                                    const HostFrame* frame);
// The stubs take whatever the host passes and read none of it.
using ModuleStubFn = std::int32_t(KELVANE_CDECL*)(...);

struct ModuleInfo {
  std::uint32_t reserved;  // 0
  const char* name;        // "Kelvane 2.0Re tamo.v"
  std::uint32_t flags;     // 3
  ModuleInitFn init;
  ModuleRenderFn render;
  ModuleStubFn stubA;
  ModuleStubFn stubB;
};

#pragma pack(pop)

static_assert(offsetof(HostFrame, samples) == 4 && sizeof(HostFrame) == 1028);
static_assert(offsetof(ModuleInfo, name) == 4);
static_assert(offsetof(ModuleInfo, flags) == 4 + sizeof(void*));
static_assert(offsetof(ModuleInfo, init) == 8 + sizeof(void*));
static_assert(offsetof(ModuleInfo, render) == 8 + 2 * sizeof(void*));
static_assert(offsetof(ModuleInfo, stubA) == 8 + 3 * sizeof(void*));
static_assert(offsetof(ModuleInfo, stubB) == 8 + 4 * sizeof(void*));
static_assert(sizeof(ModuleInfo) == 8 + 5 * sizeof(void*));

#if UINTPTR_MAX == 0xFFFFFFFFu
// The layout a 32-bit player reads: seven 4-byte fields; the channels follow
// the host's word.
static_assert(offsetof(ModuleInfo, reserved) == 0);
static_assert(offsetof(ModuleInfo, name) == 4);
static_assert(offsetof(ModuleInfo, flags) == 8);
static_assert(offsetof(ModuleInfo, init) == 12);
static_assert(offsetof(ModuleInfo, render) == 16);
static_assert(offsetof(ModuleInfo, stubA) == 20);
static_assert(offsetof(ModuleInfo, stubB) == 24);
static_assert(sizeof(ModuleInfo) == 28);
static_assert(offsetof(HostFrame, hostWord) == 0 && offsetof(HostFrame, samples) == 4);
#endif

// The one function the library exports, under this plain name.
using QueryModuleFn = const ModuleInfo*(KELVANE_CDECL*)();
inline constexpr const char kQueryModuleSymbol[] = "QueryModule";
inline constexpr const char kModuleFileName[] = "Kelvane_R.svp";

}  // namespace kelvane

// The built library, loaded as a host loads it.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kelvane/host_interface.h"
#include "module/module.h"

namespace kelvane {
namespace {

const char* const kLibrary = KELVANE_MODULE_PATH;

// Two different channels, so that mixing them up would change the picture. The first stays within
// -100 to 99 and so fits a signed byte: n = 40 gives 1600 / 7 = 228, then 28, then -72. The second
// is a square wave of period 6.
std::unique_ptr<HostFrame> Chirp() {
  auto frame = std::make_unique<HostFrame>(HostFrame{});
  for (int n = 0; n < 512; ++n) {
    frame->samples[0][n] = static_cast<std::int8_t>((n * n / 7) % 200 - 100);
    frame->samples[1][n] = static_cast<std::int8_t>(n % 6 < 3 ? 90 : -90);
  }
  return frame;
}

// One test, since the order matters: a render before init, then init.
TEST(Library, LoadsAndRendersThroughTheDescriptor) {
  // RTLD_NOW makes an unresolved symbol fail here rather than at a later call, and RTLD_LOCAL
  // keeps the library's symbols from serving other libraries loaded later.
  void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  const auto query = reinterpret_cast<QueryModuleFn>(dlsym(handle, kQueryModuleSymbol));
  ASSERT_NE(query, nullptr);
  const ModuleInfo* info = query();
  // Each query must return the same descriptor, not a fresh one.
  ASSERT_EQ(query(), info);
  EXPECT_EQ(info->reserved, 0u);
  EXPECT_STREQ(info->name, "Kelvane 2.0Re tamo.v");
  EXPECT_EQ(info->flags, 3u);
  // The entry points are the library's own, not this program's copies.
  for (const void* entry : {reinterpret_cast<const void*>(info->init),
                            reinterpret_cast<const void*>(info->render),
                            reinterpret_cast<const void*>(info->stubA),
                            reinterpret_cast<const void*>(info->stubB)}) {
    // dladdr finds the loaded object that contains an address and returns 0 if there is none; its
    // file name tells the library from the test program.
    Dl_info where{};
    ASSERT_NE(dladdr(entry, &where), 0);
    EXPECT_NE(std::string(where.dli_fname).find("Kelvane_R.svp"), std::string::npos);
  }

  auto frame = Chirp();
  const auto silence = std::make_unique<HostFrame>(HostFrame{});
  std::vector<std::uint32_t> before(320 * 240), quiet(320 * 240), loaded(320 * 240), direct(320 * 240);
  // Must come before init, while the library's own table is still empty. The loud frame drawn here
  // is later compared with true silence drawn after init.
  EXPECT_EQ(info->render(before.data(), 320, 240, 320, frame.get()), 1);
  info->init();
  EXPECT_EQ(info->render(quiet.data(), 320, 240, 320, silence.get()), 1);
  EXPECT_EQ(before, quiet) << "a render before init must show silence";
  EXPECT_EQ(info->render(loaded.data(), 320, 240, 320, frame.get()), 1);
  EXPECT_EQ(info->stubA(), 1);
  EXPECT_EQ(info->stubB(1, 2, 3), 1);

  // Fills this program's own table, which is separate from the one that info->init filled.
  ModuleInit();
  ModuleRender(direct.data(), 320, 240, 320, frame.get());
  EXPECT_EQ(loaded, direct) << "the library draws what its code draws in-process";
  // Two silent pictures would also be equal, so the loud one must differ from the quiet one.
  EXPECT_NE(loaded, quiet);
  // The descriptor and its entry points lie inside the library and must not be used after this.
  dlclose(handle);
}

// Names of the symbols the library defines in its dynamic symbol table.
std::set<std::string> ExportedSymbols(const std::vector<char>& image) {
  std::set<std::string> names;
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(image.data());
  const auto* sections = reinterpret_cast<const Elf64_Shdr*>(image.data() + header->e_shoff);
  for (int i = 0; i < header->e_shnum; ++i) {
    if (sections[i].sh_type != SHT_DYNSYM) continue;
    // For a symbol table, sh_link is the index of the section that holds its names.
    const char* strings = image.data() + sections[sections[i].sh_link].sh_offset;
    const auto* symbols = reinterpret_cast<const Elf64_Sym*>(image.data() + sections[i].sh_offset);
    const std::size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
    // Entry 0 of an ELF symbol table is reserved and names nothing.
    for (std::size_t s = 1; s < count; ++s) {
      const int binding = ELF64_ST_BIND(symbols[s].st_info);
      // Undefined entries are imports and local ones cannot be linked against, so neither counts
      // as an export.
      if (symbols[s].st_shndx != SHN_UNDEF && (binding == STB_GLOBAL || binding == STB_WEAK))
        names.insert(strings + symbols[s].st_name);
    }
  }
  return names;
}

// The library name recorded in the dynamic section (DT_SONAME).
std::string RecordedName(const std::vector<char>& image) {
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(image.data());
  const auto* sections = reinterpret_cast<const Elf64_Shdr*>(image.data() + header->e_shoff);
  for (int i = 0; i < header->e_shnum; ++i) {
    if (sections[i].sh_type != SHT_DYNAMIC) continue;
    // The dynamic section links to its string table in the same way, and the DT_SONAME value is an
    // offset into it.
    const char* strings = image.data() + sections[sections[i].sh_link].sh_offset;
    const auto* entries = reinterpret_cast<const Elf64_Dyn*>(image.data() + sections[i].sh_offset);
    for (std::size_t e = 0; e < sections[i].sh_size / sizeof(Elf64_Dyn); ++e)
      if (entries[e].d_tag == DT_SONAME) return strings + entries[e].d_un.d_val;
  }
  // No recorded name, or no dynamic section.
  return {};
}

TEST(Library, ExportsQueryModuleAloneUnderItsOwnName) {
  std::ifstream file(kLibrary, std::ios::binary);
  ASSERT_TRUE(file) << kLibrary;
  const std::vector<char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // These assertions stop the test before the two readers cast the bytes to ELF structures.
  ASSERT_GT(image.size(), sizeof(Elf64_Ehdr));
  ASSERT_EQ(std::memcmp(image.data(), ELFMAG, SELFMAG), 0);
  ASSERT_EQ(image[EI_CLASS], ELFCLASS64);
  // The whole set is compared, so one additional exported symbol fails the test as surely as a
  // missing QueryModule.
  EXPECT_EQ(ExportedSymbols(image), (std::set<std::string>{"QueryModule"}));
  EXPECT_EQ(RecordedName(image), kModuleFileName);

  void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(dlsym(handle, "ModuleRender"), nullptr);
  // The C++ mangled form of kelvane::ModuleRender(unsigned int*, int, int, int, const HostFrame*),
  // the name under which it would appear if its symbol were visible.
  EXPECT_EQ(dlsym(handle, "_ZN7kelvane12ModuleRenderEPjiiiPKNS_9HostFrameE"), nullptr);
  dlclose(handle);
}

}  // namespace
}  // namespace kelvane

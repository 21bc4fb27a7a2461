/*
 * Edits the choices of an output's menu variable through var_Change, and decides from two
 * inherited strings whether to decline a request. ShowAsChosen goes through ListInMenu first, so
 * that the value it sets is among the choices by then. Listed keeps a repeated call from adding a
 * second entry.
 */
#include "menu_entry.h"

#include <vlc_variables.h>

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace kelvane::vlc {
namespace {
constexpr char kMenuVariable[] = "visual";

bool Listed(vlc_object_t* output) {
  vlc_value_t values, texts;
  if (var_Change(output, kMenuVariable, VLC_VAR_GETCHOICES, &values, &texts) != VLC_SUCCESS) return false;
  bool listed = false;
  for (int i = 0; i < values.p_list->i_count; ++i) {
    const char* value = values.p_list->p_values[i].psz_string;
    listed = listed || (value != nullptr && std::strcmp(value, kMenuValue) == 0);
  }
  var_FreeList(&values, &texts);
  return listed;
}
}  // namespace

void ListInMenu(vlc_object_t* output) {
  // The type is checked first, so that Listed, which reads the choices as strings, runs only on a
  // string variable.
  if ((var_Type(output, kMenuVariable) & VLC_VAR_CLASS) != VLC_VAR_STRING || Listed(output)) return;
  vlc_value_t value, text;
  value.psz_string = const_cast<char*>(kMenuValue);
  text.psz_string = const_cast<char*>(kMenuText);
  var_Change(output, kMenuVariable, VLC_VAR_ADDCHOICE, &value, &text);
}

void ShowAsChosen(vlc_object_t* output) {
  ListInMenu(output);
  if ((var_Type(output, kMenuVariable) & VLC_VAR_CLASS) != VLC_VAR_STRING) return;
  vlc_value_t value;
  value.psz_string = const_cast<char*>(kMenuValue);
  var_Change(output, kMenuVariable, VLC_VAR_SETVALUE, &value, nullptr);
}

bool LeftToVlc(vlc_object_t* object) {
  char* asked = var_InheritString(object, "audio-visual");
  char* effects = var_InheritString(object, "effect-list");
  // A null string counts as no match: "visual" with no effect named gives true, and so declines.
  const bool visual = asked != nullptr && strcasecmp(asked, "visual") == 0;
  const bool kelvane = effects != nullptr && strcasecmp(effects, kMenuValue) == 0;
  std::free(asked);
  std::free(effects);
  return visual && !kelvane;
}

}  // namespace kelvane::vlc

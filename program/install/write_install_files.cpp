// Writes the installed files that come from the table of options:
//   kelvane_install_files MAN_TEMPLATE VERSION FOLDER
// makes FOLDER/kelvane.1, FOLDER/kelvane.bash and FOLDER/_kelvane.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "install_texts.h"

namespace {

bool Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // Closing flushes the last buffered bytes, so the test below also catches a write that fails
  // only then, as on a full disk.
  out.close();
  if (!out) std::cerr << "kelvane_install_files: cannot write " << path << "\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: kelvane_install_files MAN_TEMPLATE VERSION FOLDER\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream page;
  page << in.rdbuf();
  // Only opening the template can put this stream in a failed state; the copy above reads its
  // buffer directly.
  if (!in) {
    std::cerr << "kelvane_install_files: cannot read " << argv[1] << "\n";
    return 1;
  }
  const std::string folder = argv[3];
  using namespace kelvane::program;
  // The chain stops at the first failure: if the bash file cannot be written, the zsh one is not
  // tried, and the man page already written stays.
  const bool written = Write(folder + "/kelvane.1", ManPage(page.str(), argv[2])) &&
                       Write(folder + "/kelvane.bash", BashCompletion()) &&
                       Write(folder + "/_kelvane", ZshCompletion());
  return written ? 0 : 1;
}

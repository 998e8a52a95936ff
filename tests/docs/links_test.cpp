// Every link between the documents finds its file, and its heading when it
// names one, so that moving a section cannot leave a link behind.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace kvx::docs {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = KVX_SOURCE_DIR;

// A heading's anchor as the hosting sites make it: lower case, blanks as
// "-", every character but letters, digits, "-" and "_" dropped.
std::string anchorOf(const std::string& heading) {
  std::string anchor;
  for (const char c : heading) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '_') {
      anchor += static_cast<char>(std::tolower(u));
    } else if (c == ' ') {
      anchor += '-';
    }
  }
  return anchor;
}

std::set<std::string> anchorsOf(const fs::path& document) {
  std::set<std::string> anchors;
  const std::string text = support::readFile(document);
  static const std::regex heading("^#+ +(.*)$", std::regex::multiline);
  for (std::sregex_iterator i(text.begin(), text.end(), heading), end; i != end; ++i) {
    anchors.insert(anchorOf((*i)[1].str()));
  }
  return anchors;
}

TEST(DocumentLinks, EveryLinkFindsItsFileAndHeading) {
  std::vector<fs::path> documents{kSource / "README.md"};
  for (const auto& entry : fs::directory_iterator(kSource / "docs")) {
    if (entry.path().extension() == ".md") documents.push_back(entry.path());
  }
  static const std::regex link(R"(\]\(([^)\s]+)\))");
  int links = 0;
  for (const fs::path& document : documents) {
    const std::string text = support::readFile(document);
    for (std::sregex_iterator i(text.begin(), text.end(), link), end; i != end; ++i) {
      const std::string target = (*i)[1].str();
      if (target.starts_with("http:") || target.starts_with("https:") || target.starts_with("mailto:")) continue;
      ++links;
      const size_t hash = target.find('#');
      const std::string file = target.substr(0, hash);
      const fs::path path = file.empty() ? document : document.parent_path() / file;
      const std::string where = fs::relative(document, kSource).string() + ": " + target;
      if (!fs::exists(path)) {
        ADD_FAILURE() << where << ": no such file";
        continue;
      }
      if (hash == std::string::npos || path.extension() != ".md") continue;
      EXPECT_TRUE(anchorsOf(path).contains(target.substr(hash + 1))) << where << ": no such heading";
    }
  }
  EXPECT_GT(links, 0);
}

}  // namespace
}  // namespace kvx::docs

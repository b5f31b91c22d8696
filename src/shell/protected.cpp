#include "shell/protected.hpp"

#include "common/text.hpp"
#include "index/categories.hpp"
#include "platform/platform.hpp"

namespace kelvaro {
namespace {

bool same(std::string_view a, std::string_view b, path::Style s) {
  return s == path::Style::Windows ? text::equalFold(a, b) : a == b;
}

}  // namespace

bool isProtected(std::string_view raw, const ProtectedFolders& f, path::Style s) {
  const char sep = path::separator(s);
  std::string p = path::clean(raw, s);
  if (path::parent(p, s) == p) return true;  // a root
  if (p.size() < 4) return true;             // "C:", "C:\" and their like
  // The top-level folder: the first element below the volume, or below the deepest
  // mount point that holds the path (a partition mounted in a folder has top-level
  // folders of its own).
  size_t best = 0;
  for (const std::string& m : f.mountPoints) {
    if (m.empty()) continue;
    std::string mc = path::clean(m, s);
    if (same(p, mc, s)) return true;  // a drive root
    if (path::hasFolderPrefix(p, mc, s) && mc.size() > best) best = mc.size();
  }
  std::string_view rest = p;
  rest.remove_prefix(path::volumeLen(rest, s));
  if (best > 0) rest = std::string_view(p).substr(best);
  if (!rest.empty() && path::isSeparator(rest.front(), s)) rest.remove_prefix(1);
  std::string top = text::lower(rest.substr(0, rest.find(sep)));
  if (isSystemFolder(top) || top == "system volume information" || top == "$recycle.bin") return true;

  // The user's own folders themselves (not what they hold).
  const std::string& h = f.home;
  std::vector<std::string> user = {f.downloads, f.documents, f.config};
  if (!h.empty())
    for (std::string_view sub : {"", "..", "Desktop", "Pictures", "Music", "Videos"})
      user.push_back(path::join(h, sub, s));
  for (const std::string& u : user)
    if (!u.empty() && same(p, path::clean(u, s), s)) return true;
  return false;
}

ProtectedFolders protectedFolders(Platform& p) {
  ProtectedFolders f;
  f.home = p.env("HOME").value_or("");
  f.downloads = p.knownFolder(KnownFolderId::Downloads, "Downloads");
  f.documents = p.knownFolder(KnownFolderId::Documents, "Documents");
  f.config = p.configDir();
  for (const Drive& d : p.drives()) f.mountPoints.push_back(d.Root);
  return f;
}

}  // namespace kelvaro

// Deleting: everything is checked before anything moves (one protected path refuses
// the whole request), the shell moves the rest in one operation, and only what really
// disappeared is measured and taken out of the index.
#include "server/act.hpp"

#include <algorithm>
#include <map>

#include "app/app.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"
#include "server/body_decode.hpp"
#include "server/reply.hpp"
#include "shell/protected.hpp"

namespace kelvaro {

Result<> openEndpoint(App& app, Response& w, const Request& r) {
  std::string target;
  bool reveal = false;
  (void)decodeBody(r, {field("path", target), field("reveal", reveal)});
  if (target.empty() || !app.platform.stat(target, true)) return fail("הקובץ כבר לא נמצא במקום הזה");
  if (reveal) app.platform.reveal(target);
  else app.platform.openPath(target);
  reply(w, nlohmann::ordered_json(true));
  return {};
}

Result<> deleteEndpoint(App& app, Response& w, const Request& r) {
  std::vector<std::string> paths;
  if (!decodeBody(r, {field("paths", paths)}) || paths.empty() || paths.size() > kDeleteMax)
    return fail("לא נבחר שום דבר");

  Platform& p = app.platform;
  ProtectedFolders guarded = protectedFolders(p);
  std::map<std::string, int64_t> files;
  std::vector<std::string> folders, moves;
  for (const std::string& raw : paths) {
    std::string c = path::clean(raw);
    if (isProtected(c, guarded))
      return fail("את \"" + path::base(c) + "\" אי אפשר למחוק מכאן: זו תיקייה של המערכת או תיקייה ראשית.");
    auto st = p.stat(c, false);
    // A path named twice is moved once: a second move of it could only fail.
    if (!st || std::find(moves.begin(), moves.end(), c) != moves.end()) continue;
    if (st->dir) folders.push_back(c);
    else files[c] = st->size;
    moves.push_back(c);
  }
  if (moves.empty()) return fail("הקבצים כבר לא נמצאים");
  if (!p.recycle(moves)) return fail("לא הצלחנו להעביר לסל המיחזור. אולי הקובץ פתוח בתוכנה אחרת?");

  std::erase_if(files, [&](const auto& kv) { return bool(p.stat(kv.first, false)); });
  int64_t freed = 0;
  std::vector<std::string> goneFolders;
  for (const std::string& f : folders) {
    if (p.stat(f, false)) continue;
    goneFolders.push_back(f);
    std::shared_lock lock(app.ix.mu);
    if (const Node* n = app.ix.find(f)) freed += n->size.load();
  }
  for (const auto& [f, size] : files) freed += size;
  app.ix.removed(files, goneFolders);

  nlohmann::json out = {{"count", int64_t(files.size() + goneFolders.size())}, {"freed", freed}};
  reply(w, out);
  return {};
}

}  // namespace kelvaro

/*
 * Implements the session endpoints over the shared App, with settings guarded by app.mu and the
 * index by the shared lock ix.mu. Each endpoint replies before it returns; theme and accept then
 * save the settings, so a save error comes back only after the reply has gone out. statusOf builds
 * the scan summary that both status and state send.
 */
#include "server/session.hpp"

#include "app/app.hpp"
#include "app/settings.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"
#include "server/body_decode.hpp"
#include "server/reply.hpp"

namespace kelvaro {
namespace {

// Writes the settings as they stand now; saves run one at a time, so the file always
// ends with the latest values.
Result<> saveCurrent(App& app) {
  // Holding app.mu across the write also keeps the two values from changing partway through.
  std::lock_guard lock(app.mu);
  return saveSettings(app.platform, app.set.Accepted, app.set.Theme);
}

}  // namespace

nlohmann::json statusOf(App& app) {
  Index& ix = app.ix;
  std::shared_lock lock(ix.mu);
  nlohmann::json cats = nlohmann::json::object();
  // Bytes are summed item by item while the shared lock is held, so the cost grows with the index.
  for (const auto& [key, list] : ix.cats) {
    int64_t bytes = 0;
    for (const Item& it : list) bytes += it.size;
    cats[key] = {{"bytes", bytes}, {"count", int64_t(list.size())}};
  }
  int64_t seconds = 0;
  // Seconds run from start to end, or to now while a scan is still running; they stay 0 before any
  // scan.
  if (ix.hasStarted) {
    auto end = ix.hasEnded ? ix.ended : std::chrono::steady_clock::now();
    seconds = std::chrono::duration_cast<std::chrono::seconds>(end - ix.started).count();
  }
  // Stays null when there are no roots; otherwise it becomes an array of the root names.
  nlohmann::json roots = nullptr;
  if (!ix.roots.empty()) {
    roots = nlohmann::json::array();
    for (const Node* r : ix.roots) roots.push_back(std::string(r->name()));
  }
  // A nlohmann::json object sorts its keys itself, so the order written here does not decide the
  // output.
  return {
      {"bytes", ix.nBytes.load()},   {"cats", cats},          {"current", ix.current()},
      {"dirs", ix.nDirs.load()},     {"done", ix.hasEnded},   {"errors", ix.errors.load()},
      {"files", ix.nFiles.load()},   {"roots", roots},        {"running", ix.running},
      {"seconds", seconds},
  };
}

Result<> pingEndpoint(App&, Response& w, const Request&) {
  reply(w, nlohmann::ordered_json(true));
  return {};
}

Result<> stateEndpoint(App& app, Response& w, const Request&) {
  Settings s;
  {
    // A copy is taken under the lock so the reply uses one snapshot without holding app.mu during
    // the drive and folder queries.
    std::lock_guard lock(app.mu);
    s = app.set;
  }
  Platform& p = app.platform;
  nlohmann::ordered_json drives = nullptr;
  for (const Drive& d : p.drives()) {
    // drives stays null when the platform reports no drives.
    if (drives.is_null()) drives = nlohmann::ordered_json::array();
    drives.push_back({{"root", d.Root}, {"label", d.Label}, {"total", d.Total}, {"free", d.Free}, {"removable", d.Removable}});
  }
  std::string downloads = p.knownFolder(KnownFolderId::Downloads, "Downloads");
  // Converting the sorted map keeps the keys of scan in byte order inside this ordered reply.
  nlohmann::ordered_json scan = nlohmann::ordered_json(statusOf(app));
  // Keys are inserted in byte order by hand, matching the map order of the other replies.
  nlohmann::ordered_json out;
  out["accepted"] = s.Accepted;
  out["downloads"] = downloads;
  out["drives"] = drives;
  out["scan"] = scan;
  out["sep"] = std::string(1, path::separator());
  out["theme"] = s.Theme;
  reply(w, out);
  return {};
}

Result<> statusEndpoint(App& app, Response& w, const Request&) {
  reply(w, statusOf(app));
  return {};
}

Result<> themeEndpoint(App& app, Response& w, const Request& r) {
  std::string theme;
  (void)decodeBody(r, {field("theme", theme)}, 1024);  // unreadable means the default look
  // Any theme other than "calm", including an empty or missing one, is stored as empty.
  if (theme != "calm") theme.clear();
  {
    std::lock_guard lock(app.mu);
    app.set.Theme = theme;
  }
  reply(w, nlohmann::ordered_json(true));
  // The save runs after the reply, so a failed save is dropped rather than sent as a 400.
  return saveCurrent(app);
}

Result<> acceptEndpoint(App& app, Response& w, const Request&) {
  {
    std::lock_guard lock(app.mu);
    app.set.Accepted = true;
  }
  bool neverScanned;
  {
    std::shared_lock lock(app.ix.mu);
    // A scan over the fixed drives starts only if none has run or finished yet; later acceptances
    // just set the flag.
    neverScanned = !app.ix.running && !app.ix.hasEnded;
  }
  if (neverScanned) app.startScan(app.fixedDriveRoots());
  reply(w, nlohmann::ordered_json(true));
  return saveCurrent(app);
}

Result<> scanEndpoint(App& app, Response& w, const Request& r) {
  std::vector<std::string> given;
  (void)decodeBody(r, {field("roots", given)});
  std::vector<std::string> roots;
  for (const std::string& g : given) {
    auto st = app.platform.stat(g, true);
    // Given roots that are not existing folders (links followed) are dropped; the rest are
    // cleaned.
    if (st && st->dir) roots.push_back(path::clean(g));
  }
  // A missing or unreadable body, or a list with no valid folder, falls back to the fixed drives.
  if (roots.empty()) roots = app.fixedDriveRoots();
  app.startScan(std::move(roots));
  reply(w, nlohmann::ordered_json(true));
  return {};
}

Result<> stopEndpoint(App& app, Response& w, const Request&) {
  // Only sets the flag and replies at once; nothing here waits for the scan to end.
  app.ix.stop = true;
  reply(w, nlohmann::ordered_json(true));
  return {};
}

}  // namespace kelvaro

// Generates the scan benchmark's data set: a home folder as a long-used desktop has
// it, with photo and music libraries, documents, source trees with .git and
// node_modules, browser and package caches, settings and a few very wide folders.
//
//   gen_tree [-n] OUT [FILES] [FOLDERS]
//   gen_tree --format
//
// -n plans the tree and prints its summary without writing anything; --format prints
// the layout version that OUT/params records (a reused tree must have the same).
//
// The tree goes to OUT/home (which must not exist yet); OUT/params is written last and
// records what was asked for and what was made, so a later run can reuse the tree.
// Everything derives from one fixed seed: the same arguments give the same names,
// sizes and times on every run. Files are sparse (sized with ftruncate, no data
// written), so a million of them take inodes and folder blocks but no data blocks.
//
// FOLDERS counts every folder including OUT/home itself; FILES counts regular files.
// A few symbolic links (one of them a loop) and a fifo come on top of these, as they
// do in a real home, to keep walkers honest about not following them.

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Every random stream in the generator is derived from this one seed through mix, which is why
// equal arguments reproduce the tree.
constexpr uint64_t kSeed = 0x6b656c7661726f31ULL;
constexpr int kFormat = 1;  // bump when the generated tree changes for equal arguments

// Fixed time window so that the tree does not depend on the day it is made.
constexpr int64_t kTimeFrom = 1325376000;  // 2012-01-01
constexpr int64_t kTimeTo = 1735689600;    // 2025-01-01

// ---------------------------------------------------------------------------------
// Randomness that does not depend on the standard library's distributions.

struct Rng {
  // splitmix64 state. Each next() advances it by a fixed odd constant and scrambles the result.
  uint64_t s;
  explicit Rng(uint64_t seed) : s(seed) {}
  uint64_t next() {
    uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // The top 53 bits scaled by 2^-53 give a double in [0, 1).
  double uni() { return double(next() >> 11) * 0x1.0p-53; }
  // below(0) returns 0 instead of dividing by zero. For other n the modulo makes the result 0 to
  // n−1.
  uint64_t below(uint64_t n) { return n ? next() % n : 0; }
  // Inclusive at both ends: range(1, 6) adds below(6) to 1 and so yields 1 to 6.
  int range(int lo, int hi) { return lo + int(below(uint64_t(hi - lo + 1))); }
  bool chance(double p) { return uni() < p; }
  // Box–Muller transform. u is kept off zero so the log stays finite.
  double normal() {
    double u = uni(), v = uni();
    if (u < 1e-300) u = 1e-300;
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
  }
  // Half of all draws fall below median. sigma 0.8 puts about two thirds of them between 0.45 and
  // 2.2 times the median.
  double lognormal(double median, double sigma) { return median * std::exp(sigma * normal()); }
  // N is deduced from the array, so pick draws evenly from any fixed list.
  template <class T, size_t N>
  const T& pick(const T (&a)[N]) { return a[below(N)]; }
};

// Derives an independent seed from a pair, for example (kSeed, folder index). The first output is
// discarded and the second returned.
uint64_t mix(uint64_t a, uint64_t b) {
  Rng r(a ^ (b * 0x9e3779b97f4a7c15ULL));
  r.next();
  return r.next();
}

// The format attribute lets the compiler check each call's arguments against its format string.
std::string sf(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string sf(const char* f, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, f);
  int n = vsnprintf(buf, sizeof buf, f, ap);
  va_end(ap);
  // vsnprintf returns the untruncated length, so results longer than 511 characters are cut to
  // what fits in buf.
  return std::string(buf, size_t(std::min(n, int(sizeof buf) - 1)));
}

// n digits, each drawn independently. upper selects capital A–F.
std::string hex(Rng& r, int n, bool upper = false) {
  const char* d = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string s(size_t(n), '0');
  for (auto& c : s) c = d[r.below(16)];
  return s;
}

// ---------------------------------------------------------------------------------
// Words for names.

const char* const kWords[] = {
    "alpha",   "report",  "budget",  "notes",    "draft",   "final",   "invoice", "letter",   "summary", "plan",
    "meeting", "project", "thesis",  "chapter",  "review",  "offer",   "contract","receipt",  "scan",    "minutes",
    "travel",  "house",   "garden",  "recipe",   "school",  "course",  "lecture", "homework", "exam",    "slides",
    "party",   "wedding", "holiday", "birthday", "trip",    "beach",   "mountain","city",     "family",  "friends",
    "data",    "results", "export",  "backup",   "archive", "old",     "new",     "misc",     "temp",    "copy",
    "tax",     "bank",    "health",  "car",      "insurance","salary", "pension", "rent",     "energy",  "phone",
    "Überweisung", "résumé", "café", "naïve", "Straße", "fiesta", "año", "日記", "写真", "отчёт",
};
const char* const kPlaces[] = {"Lisbon", "Rome", "Paris", "Berlin", "Oslo", "Kyoto", "Madrid", "Prague", "Vienna",
                               "Athens", "Dublin", "Lyon", "Porto", "Seville", "Krakow", "Zurich", "Tallinn",
                               "Bergen", "Nice", "Split", "Valencia", "Napoli", "Bruges", "Geneva"};
const char* const kEvents[] = {"Holiday", "Wedding", "Birthday", "Trip", "Weekend", "Hike", "Christmas",
                               "Easter", "Concert", "Graduation", "Garden", "Party", "Visit", "Beach", "Skiing"};
const char* const kSyll[] = {"ka", "lo", "mi", "ra", "ve", "no", "sa", "ti", "du", "be", "ro", "li", "ma", "ne",
                             "so", "ta", "vi", "ze", "qu", "fa", "gu", "pe", "xi", "ho", "ja", "ku", "wy", "el"};
// npmName joins one entry from kNpmA and one from kNpmB with a hyphen, for example "fast-glob".
const char* const kNpmA[] = {"is", "get", "has", "to", "array", "object", "string", "fast", "micro", "tiny",
                             "safe", "json", "path", "date", "color", "event", "stream", "buffer", "http", "url",
                             "glob", "fs", "node", "babel-plugin", "eslint-plugin", "postcss", "webpack", "rollup",
                             "vite", "react", "vue", "jest", "ts", "source-map", "chalk", "lodash", "core", "which"};
const char* const kNpmB[] = {"utils", "parse", "core", "loader", "resolve", "map", "merge", "extend", "stringify",
                             "emitter", "types", "runtime", "helpers", "transform", "compat", "polyfill", "plugin",
                             "cli", "config", "env", "shim", "glob", "walk", "debug", "ms", "escape", "regex"};
const char* const kScopes[] = {"@babel", "@types", "@eslint", "@jest", "@rollup", "@vitejs", "@webassemblyjs",
                               "@typescript-eslint", "@esbuild", "@humanwhocodes", "@nodelib", "@jridgewell"};
const char* const kCode[] = {"main", "util", "parser", "lexer", "server", "client", "config", "model", "view",
                             "store", "cache", "index", "router", "handler", "worker", "queue", "buffer", "codec",
                             "image", "audio", "net", "io", "log", "error", "types", "math", "vector", "string",
                             "thread", "pool", "file", "path", "db", "query", "schema", "auth", "session", "ui"};
// flatpaks makes one folder per entry, and its growth loop picks among them at random.
const char* const kApps[] = {"org.gnome.Maps", "org.mozilla.firefox", "com.spotify.Client", "org.gimp.GIMP",
                             "org.libreoffice.LibreOffice", "com.discordapp.Discord", "org.inkscape.Inkscape",
                             "org.videolan.VLC", "com.obsproject.Studio", "org.kde.krita", "org.blender.Blender",
                             "com.valvesoftware.Steam", "org.telegram.desktop", "md.obsidian.Obsidian"};
// The first entry must stay "Code": settings uses apps[0] for the workspaceStorage subtree.
const char* const kConfApps[] = {"Code", "libreoffice", "gtk-3.0", "gtk-4.0", "dconf", "pulse", "autostart",
                                 "systemd", "nautilus", "evolution", "gnome-session", "ibus", "fontconfig", "htop",
                                 "git", "mpv", "vlc", "transmission", "Slack", "discord", "obs-studio", "inkscape",
                                 "GIMP", "keepassxc", "syncthing", "menus", "goa-1.0", "enchant", "procps", "kdeglobals"};
// Used for subtitle suffixes and extension _locales. The latter take the first k entries, so "en"
// is always present.
const char* const kLangs[] = {"en", "de", "fr", "es", "it", "pt_BR", "ja", "zh_CN", "ru", "pl", "nl", "sv", "ko"};

std::string word(Rng& r) { return r.pick(kWords); }
// Only ASCII lowercase first letters are raised. Words such as "Überweisung" or "日記" keep their
// first byte unchanged.
std::string capWord(Rng& r) {
  std::string w = word(r);
  if (w[0] >= 'a' && w[0] <= 'z') w[0] = char(w[0] - 32);
  return w;
}
// Between lo and hi syllables, inclusive, so invented(r, 2, 4) yields 4 to 8 letters.
std::string invented(Rng& r, int lo, int hi) {
  std::string s;
  for (int i = r.range(lo, hi); i > 0; i--) s += r.pick(kSyll);
  return s;
}
// Each word is a dictionary word or an invented one with even odds, capitalised the same way as
// capWord.
std::string title(Rng& r, int lo, int hi) {
  std::string s;
  for (int i = r.range(lo, hi); i > 0; i--) {
    if (!s.empty()) s += ' ';
    std::string w = r.chance(0.5) ? word(r) : invented(r, 1, 3);
    if (w[0] >= 'a' && w[0] <= 'z') w[0] = char(w[0] - 32);
    s += w;
  }
  return s;
}
std::string npmName(Rng& r) {
  if (r.chance(0.25)) return invented(r, 2, 4);
  return std::string(r.pick(kNpmA)) + "-" + r.pick(kNpmB);
}
std::string version(Rng& r) { return sf("%d.%d.%d", r.range(0, 12), r.range(0, 30), r.range(0, 40)); }

// ---------------------------------------------------------------------------------
// Folder kinds: what the files inside look like.

enum Kind : uint8_t {
  // kKinds is the count of kinds and sizes the per-kind tables below.
  Plain, Photos, Raw, Screens, Music, Video, Docs, Downloads, GitObj, GitMeta, GitPack, NodePkg, NodeBin,
  Source, Build, PyPkg, Cache, Thumbs, Config, Libs, Game, Mail, Fonts, Trash, WebDoc, kKinds
};
const char* const kKindName[kKinds] = {"plain",  "photos", "raw",    "screens", "music",  "video",  "docs",
                                       "downloads", "git-obj", "git-meta", "git-pack", "node-pkg", "node-bin",
                                       "source", "build",  "py-pkg", "cache",   "thumbs", "config", "libs",
                                       "game",   "mail",   "fonts",  "trash",  "web-doc"};
// Mean files per folder of each kind (each folder draws its own weight around it).
const double kKindWeight[kKinds] = {0.4, 22, 12, 300, 13, 0.5, 7, 40, 20, 3, 1.5, 10, 0, 12, 40,
                                    18, 20, 40, 8, 22, 7, 40, 60, 10, 9};

struct Dir {
  // Index of the parent folder in Planner::dirs, or −1 for home.
  int32_t parent;
  uint16_t depth;
  Kind kind;
  // The folder's share in the random file draw: the kind's mean or a caller's value, times a
  // lognormal factor.
  float weight;
  int32_t fixedFiles = -1;  // a wide folder: exactly this many (scaled) files
  // The name after de-duplication, possibly with a " 2"-style suffix.
  std::string name;
};

// Builds the folder plan. Each area of the home gets a share of the folder budget
// and grows unit by unit (an album, an event, a project...) until the share is used.
class Planner {
 public:
  // Folder 0 is home. add only takes parent indices it already returned, so every parent's index
  // is below its children's. The path loop in main relies on this order.
  std::vector<Dir> dirs;
  // One stream for the whole plan, so the order of area calls and of adds within them decides
  // every name and weight.
  Rng r{kSeed};
  // Folders the current area or share may still create. add returns −1 without spending anything
  // once it reaches zero.
  int64_t budget = 0;
  std::vector<std::pair<int, int64_t>> wide;  // folder, files at full size
  // Folders that receive a fifo when files are written.
  std::vector<int> fifos;
  struct Link { int dir; std::string name, target; };
  std::vector<Link> links;

  // home is one of the requested folders, so only folders − 1 remain to plan.
  explicit Planner(int64_t folders) {
    dirs.push_back({-1, 0, Plain, 0.5f, -1, "home"});
    total_ = folders - 1;
  }

  // Returns −1 for a −1 parent or an empty budget, so nested calls like add(add(...)) stop
  // quietly. Duplicate names under one parent are numbered: a second "Camera" becomes "Camera 2",
  // a third "Camera 3". The weight is mean × lognormal(1, 0.8).
  int add(int parent, const std::string& name, Kind k, double w = -1) {
    // Area loops that run while budget > 0 need one successful add per round. When their container
    // is −1, every add fails without spending budget, so those loops break on a negative container
    // rather than spin.
    if (parent < 0 || budget <= 0) return -1;
    budget--;
    std::string n = name;
    int me = int(dirs.size());
    for (int i = 2; !names_.emplace(std::to_string(parent) + '/' + n, me).second; i++) n = name + sf(" %d", i);
    double mean = w >= 0 ? w : kKindWeight[k];
    dirs.push_back({parent, uint16_t(dirs[size_t(parent)].depth + 1), k, float(mean * r.lognormal(1.0, 0.8)), -1, n});
    return int(dirs.size() - 1);
  }
  // The subfolder `name` of parent, made if it does not exist yet.
  int child(int parent, const std::string& name, Kind k, double w = -1) {
    // The lookup uses the exact name given, so repeated calls with one name reuse one folder and
    // spend budget only the first time.
    auto it = names_.find(std::to_string(parent) + '/' + name);
    return it != names_.end() ? it->second : add(parent, name, k, w);
  }
  // fixedFiles = 0 drops the folder from the weighted draw. Its file count is set from wide,
  // scaled by FILES / 1,000,000.
  void makeWide(int d, int64_t files) {
    if (d < 0) return;
    dirs[size_t(d)].fixedFiles = 0;
    wide.emplace_back(d, files);
  }

  // Runs f with a share of what is left of the current budget; returns the rest.
  template <class F>
  void share(double frac, F f) {
    int64_t all = budget, give = std::llround(double(all) * frac);
    budget = give;
    f();
    budget = all - give + budget;
  }
  // Sets the area's budget to its share of the whole tree, plus whatever earlier
  // areas left unused.
  template <class F>
  void area(double frac, F f) {
    budget += std::llround(double(total_) * frac);
    budget = std::min(budget, total_ - int64_t(dirs.size() - 1));
    f();
  }
  int64_t total() const { return total_; }

  // Grows a random subtree below `top` until `n` folders are made, keeping depth at
  // most maxBelow under `top` except for a few deep branches.
  void grow(int top, int64_t n, Kind kind, int maxBelow, const std::vector<std::string>& names,
            double deepChance = 0.02) {
    if (top < 0) return;
    std::vector<int> pool{top};
    int topDepth = dirs[size_t(top)].depth;
    for (int64_t i = 0; i < n && budget > 0; i++) {
      int parent = top;
      for (int tries = 0; tries < 8; tries++) {
        int c = pool[r.below(pool.size())];
        int limit = r.chance(deepChance) ? maxBelow + 12 : maxBelow;
        if (dirs[size_t(c)].depth - topDepth < limit) {
          parent = c;
          break;
        }
      }
      std::string nm = names.empty() ? title(r, 1, 3) : names[r.below(names.size())];
      // 30% of names get a number from 1 to 2024, which also makes collisions less frequent.
      if (r.chance(0.3)) nm += sf(" %d", r.range(1, 2024));
      int d = add(parent, nm, kind);
      if (d >= 0) pool.push_back(d);
    }
  }

 private:
  int64_t total_;
  // Keyed by the parent's index, a slash and the name, for example "12/Camera".
  std::unordered_map<std::string, int> names_;  // "parent/name" to folder
};

// ---------------------------------------------------------------------------------
// The areas of the home.

void pictures(Planner& p, int home) {
  auto& r = p.r;
  // The Camera folder is made wide: 20,000 files per million requested, outside the weighted draw.
  int pics = p.add(home, "Pictures", Plain);
  int cam = p.add(pics, "Camera", Photos);
  p.makeWide(cam, 20000);
  p.add(pics, "Screenshots", Screens);
  p.add(pics, "Wallpapers", Photos, 15);
  int phone = p.add(pics, "Phone Backup", Plain);
  int dcim = p.add(p.add(phone, "Pixel 6", Plain), "DCIM", Plain);
  p.add(dcim, "Camera", Photos, 400);
  p.add(dcim, "Screenshots", Screens, 80);
  int wa = p.add(p.add(phone, "WhatsApp", Plain), "Media", Plain);
  p.add(wa, "WhatsApp Images", Photos, 300);
  p.add(p.add(wa, "WhatsApp Images", Plain), "Sent", Photos, 80);
  std::vector<int> years;
  // Seventeen year folders, 2008 to 2024. Events are spread over them until the area's budget is
  // spent.
  for (int y = 2008; y <= 2024; y++) years.push_back(p.add(pics, std::to_string(y), Plain));
  while (p.budget > 0) {
    int y = years[r.below(years.size())];
    if (y < 0) break;
    // Example event name: "2017-03 Wedding Rome", built from the year folder's name, a month, an
    // event and a place.
    std::string name = sf("%s-%02d %s %s", p.dirs[size_t(y)].name.c_str(), r.range(1, 12), r.pick(kEvents),
                          r.pick(kPlaces));
    int ev = p.add(y, name, Photos);
    if (r.chance(0.2)) p.add(ev, "RAW", Raw);
    if (r.chance(0.12)) p.add(ev, "edited", Photos, 12);
    if (r.chance(0.05)) {
      int x = p.add(ev, "export", Plain);
      p.add(x, "web", Photos, 20);
      p.add(x, "print", Photos, 8);
    }
  }
}

void music(Planner& p, int home) {
  auto& r = p.r;
  int mus = p.add(home, "Music", Plain);
  p.add(mus, "Playlists", Config, 10);
  int podcasts = p.add(mus, "Podcasts", Plain);
  for (int i = 0; i < 6; i++) p.add(podcasts, title(r, 1, 3), Music, 25);
  while (p.budget > 0) {
    int artist = p.add(mus, title(r, 1, 3), Plain);
    // Each artist gets 1 to 6 albums. The artist >= 0 test stops the inner loop once the budget
    // runs out mid-artist.
    for (int a = r.range(1, 6); a > 0 && artist >= 0; a--) {
      int album = p.add(artist, sf("%d - %s", r.range(1965, 2024), title(r, 1, 4).c_str()), Music);
      if (r.chance(0.07)) {
        p.add(album, "CD1", Music);
        p.add(album, "CD2", Music);
      }
      if (r.chance(0.05)) p.add(album, "Scans", Photos, 8);
    }
  }
}

void videos(Planner& p, int home) {
  auto& r = p.r;
  int vid = p.add(home, "Videos", Plain);
  int movies = p.add(vid, "Movies", Video, 2);
  int series = p.add(vid, "Series", Plain);
  p.add(vid, "Screencasts", Video, 10);
  int home_ = p.add(vid, "Home Videos", Plain);
  while (p.budget > 0) {
    // Each round adds a movie, a series with 1 to 6 seasons, or a home-video folder, with equal
    // odds.
    switch (r.below(3)) {
      case 0: {
        int m = p.add(movies, sf("%s (%d)", title(r, 1, 4).c_str(), r.range(1950, 2024)), Video, 2);
        if (r.chance(0.3)) p.add(m, "Subs", Video, 2);
        break;
      }
      case 1: {
        int s = p.add(series, title(r, 1, 3), Plain);
        for (int n = r.range(1, 6), i = 1; i <= n && s >= 0; i++) p.add(s, sf("Season %d", i), Video, 3);
        break;
      }
      default:
        p.add(home_, sf("%d %s", r.range(2005, 2024), r.pick(kEvents)), Video, 4);
    }
  }
}

void documents(Planner& p, int home) {
  auto& r = p.r;
  int docs = p.add(home, "Documents", Docs, 20);
  // Backups of backups: the one branch that goes really deep.
  int chain = p.add(docs, "Backup", Plain);
  for (int i = 0; i < 34 && chain >= 0; i++) {
    static const char* const steps[] = {"old laptop", "home", "user", "Documents", "Backup", "copy"};
    chain = p.add(chain, steps[i % 6], i % 6 == 3 ? Docs : Plain);
  }
  std::vector<std::string> names;
  for (const char* w : kWords) names.emplace_back(w);
  for (const char* t : {"Work", "Taxes", "School", "University", "Projects", "Letters", "Invoices", "Scans",
                        "Manuals", "Recipes", "Travel", "Health", "Car", "House", "Family", "Papers"})
    names.emplace_back(t);
  std::vector<int> tops;
  for (const char* t : {"Work", "Taxes", "School", "University", "Projects", "Personal", "Archive", "Scans",
                        "Manuals", "Books", "Papers", "Finance"})
    tops.push_back(p.add(docs, t, Docs));
  while (p.budget > 0) {
    int top = tops[r.below(tops.size())];
    if (top < 0) break;
    // Each round grows 5 to 60 folders under a random top folder, with a depth limit of 3 to 6
    // below it.
    p.grow(top, r.range(5, 60), Docs, r.range(3, 6), names);
  }
}

void downloads(Planner& p, int home) {
  auto& r = p.r;
  int dl = p.add(home, "Downloads", Downloads);
  // Downloads itself is wide at 10,000 files per million. Its subfolders are unpacked trees named
  // like "kalo-1.4.22".
  p.makeWide(dl, 10000);
  std::vector<std::string> none;
  while (p.budget > 0) {
    int x = p.add(dl, sf("%s-%s", invented(r, 2, 4).c_str(), version(r).c_str()), Source, 5);
    p.grow(x, r.range(2, 40), Source, r.range(2, 5), none);
  }
}

// A .git folder; `objects` is how many of the 256 fan-out folders hold loose objects.
void git(Planner& p, int proj, int objects) {
  auto& r = p.r;
  int g = p.add(proj, ".git", GitMeta, 7);
  p.add(g, "hooks", GitMeta, 13);
  p.add(g, "info", GitMeta, 1);
  int logs = p.add(g, "logs", GitMeta, 1);
  p.add(p.add(logs, "refs", Plain), "heads", GitMeta, 2);
  int refs = p.add(g, "refs", Plain);
  p.add(refs, "heads", GitMeta, 3);
  p.add(refs, "tags", GitMeta, 4);
  p.add(p.add(refs, "remotes", Plain), "origin", GitMeta, 3);
  int obj = p.add(g, "objects", Plain, 0);
  p.add(obj, "pack", GitPack);
  p.add(obj, "info", GitMeta, 0.5);
  std::vector<int> fan(256);
  for (int i = 0; i < 256; i++) fan[size_t(i)] = i;
  // Partial Fisher–Yates shuffle: the first objects slots of fan become distinct values 0–255.
  // Each is named by two lowercase hex digits. objects above 256 is cut to 256.
  for (int i = 0; i < objects && i < 256; i++) {
    std::swap(fan[size_t(i)], fan[size_t(i) + r.below(uint64_t(256 - i))]);
    p.add(obj, sf("%02x", fan[size_t(i)]), GitObj);
  }
}

int package(Planner& p, int nm, int nest) {
  auto& r = p.r;
  int parent = nm;
  if (r.chance(0.15)) {
    // Scopes go through child, so a second package under "@babel" lands in the existing scope
    // folder.
    parent = p.child(nm, r.pick(kScopes), Plain, 0);
  }
  int pkg = p.add(parent, npmName(r), NodePkg, 5);
  if (pkg < 0) return -1;
  // Layout mix: 35% get lib, 30% get dist (sometimes with esm/cjs or umd), and 35% get neither.
  double c = r.uni();
  if (c < 0.35) {
    p.add(pkg, "lib", NodePkg);
  } else if (c < 0.65) {
    int dist = p.add(pkg, "dist", NodePkg);
    if (r.chance(0.5)) {
      p.add(dist, "esm", NodePkg);
      p.add(dist, "cjs", NodePkg);
    }
    if (r.chance(0.15)) p.add(dist, "umd", NodePkg, 2);
  }
  if (r.chance(0.2)) p.add(pkg, "types", NodePkg, 4);
  if (r.chance(0.15)) {
    int src = p.add(pkg, "src", NodePkg);
    if (r.chance(0.3)) p.add(src, invented(r, 2, 3), NodePkg);
  }
  if (r.chance(0.1)) p.add(pkg, "bin", NodePkg, 1);
  // Nested node_modules only at depths 0 and 1, with 1 to 5 packages each, so nesting stops at two
  // levels.
  if (nest < 2 && r.chance(0.07)) {
    int inner = p.add(pkg, "node_modules", Plain, 0);
    for (int i = r.range(1, 5); i > 0; i--) package(p, inner, nest + 1);
  }
  return pkg;
}

void nodeModules(Planner& p, int proj, int packages) {
  int nm = p.add(proj, "node_modules", Plain, 0);
  int bin = p.add(nm, ".bin", NodeBin, 0);
  if (bin >= 0) {
    for (int i = p.r.range(5, 40); i > 0; i--) {
      std::string n = npmName(p.r);
      // Link names and package names are drawn separately, so a link's target may not exist.
      p.links.push_back({bin, n, "../" + n + "/bin/cli.js"});
    }
  }
  // Fewer packages than asked are made when the budget ends first; package returns −1 after that.
  for (int i = 0; i < packages && p.budget > 0; i++) package(p, nm, 0);
}

void sourceTree(Planner& p, int proj, int n) {
  std::vector<std::string> names;
  for (const char* w : kCode) names.emplace_back(w);
  int src = p.add(proj, p.r.chance(0.5) ? "src" : "lib", Source);
  p.grow(src, n, Source, p.r.range(2, 5), names, 0.01);
  if (p.r.chance(0.6)) p.grow(p.add(proj, "tests", Source), n / 4, Source, 2, names, 0);
  if (p.r.chance(0.4)) p.add(proj, "docs", Source);
  if (p.r.chance(0.3)) p.add(p.add(proj, ".github", Plain), "workflows", Source, 3);
}

void project(Planner& p, int container) {
  auto& r = p.r;
  // Size factor, clamped to 0.1–8. At 1.0 a project gets 40 loose-object folders and 30 source
  // folders; at 8 it gets all 256 and 240.
  double size = std::clamp(r.lognormal(1.0, 0.9), 0.1, 8.0);
  std::string name = invented(r, 2, 4);
  if (r.chance(0.3)) name += sf("-%s", r.pick(kCode));
  int proj = p.add(container, name, Source, 8);
  if (proj < 0) return;
  git(p, proj, int(std::min(256.0, 40 * size)));
  sourceTree(p, proj, int(30 * size));
  // Build output by t: node_modules at 45%, a CMake build at 20%, a .venv at 20%, and a
  // target/debug tree at 15%.
  double t = r.uni();
  if (t < 0.45) {
    nodeModules(p, proj, int(std::clamp(r.lognormal(250, 0.9), 15.0, 2000.0)));
  } else if (t < 0.65) {
    int b = p.add(proj, "build", Build, 8);
    int cm = p.add(b, "CMakeFiles", Build, 6);
    for (int i = r.range(1, 6); i > 0; i--) {
      int tgt = p.add(cm, invented(r, 2, 3) + ".dir", Build, 3);
      std::vector<std::string> none{"src", "lib", "core", "util", "io", "net"};
      p.grow(tgt, r.range(1, 20), Build, 3, none, 0);
    }
  } else if (t < 0.85) {
    int venv = p.add(proj, ".venv", Plain, 1);
    p.add(venv, "bin", Libs, 25);
    int sp = p.add(p.add(p.add(venv, "lib", Plain, 0), "python3.11", Plain, 0), "site-packages", PyPkg, 4);
    // Package count is lognormal around 40, clamped to 5–300. Each package adds a dist-info folder
    // beside it.
    for (int i = int(std::clamp(r.lognormal(40, 0.8), 5.0, 300.0)); i > 0 && p.budget > 0; i--) {
      std::string n = invented(r, 2, 4);
      int pk = p.add(sp, n, PyPkg);
      p.add(pk, "__pycache__", PyPkg);
      p.add(sp, n + "-" + version(r) + ".dist-info", PyPkg, 6);
      if (r.chance(0.3)) {
        int sub = p.add(pk, std::string(r.pick(kCode)), PyPkg);
        p.add(sub, "__pycache__", PyPkg);
      }
    }
  } else {
    int tgt = p.add(proj, "target", Plain, 1);
    int dbg = p.add(tgt, "debug", Build, 3);
    p.add(dbg, "deps", Build, 150);
    int bld = p.add(dbg, "build", Plain);
    int inc = p.add(dbg, "incremental", Plain);
    for (int i = r.range(5, 60); i > 0; i--) {
      std::string c = invented(r, 2, 3) + "-" + hex(r, 16);
      p.add(p.add(bld, c, Build, 3), "out", Build, 4);
      // 30% of build outputs also get an incremental folder named after the same crate string.
      if (r.chance(0.3)) p.add(p.add(inc, c, Plain), "s-" + hex(r, 10) + "-" + hex(r, 8), Build, 12);
    }
  }
}

void code(Planner& p, int home) {
  int src = p.add(home, "src", Plain);
  int projects = p.add(home, "Projects", Plain);
  int work = p.add(projects, "work", Plain);
  // src appears twice, so it receives about half of the projects and Projects and work a quarter
  // each.
  int containers[] = {src, projects, work, src};
  while (p.budget > 0) {
    int c = p.r.pick(containers);
    if (c < 0) break;
    project(p, c);
  }
}

void cache(Planner& p, int home) {
  auto& r = p.r;
  int c = p.add(home, ".cache", Plain);
  int moz = p.add(p.add(p.add(c, "mozilla", Plain), "firefox", Plain), hex(r, 8) + ".default-release", Cache, 4);
  int c2 = p.add(moz, "cache2", Cache, 2);
  // Wide folders: the browser cache entries (30,000 per million files) and normal thumbnails
  // (15,000 per million).
  p.makeWide(p.add(c2, "entries", Cache), 30000);
  p.add(c2, "doomed", Cache, 0.2);
  p.add(moz, "startupCache", Cache, 3);
  p.add(moz, "thumbnails", Thumbs, 60);
  int th = p.add(c, "thumbnails", Plain);
  p.makeWide(p.add(th, "normal", Thumbs), 15000);
  p.add(th, "large", Thumbs, 900);
  p.add(th, "x-large", Thumbs, 200);
  p.add(p.add(th, "fail", Plain), "gnome-thumbnail-factory", Thumbs, 30);
  p.add(c, "fontconfig", Cache, 15);
  p.add(c, "tracker3", Cache, 6);
  int chrome = p.add(p.add(c, "google-chrome", Plain), "Default", Plain);
  p.add(p.add(chrome, "Cache", Plain), "Cache_Data", Cache, 1500);
  p.add(p.add(chrome, "Code Cache", Plain), "js", Cache, 600);
  p.add(p.add(chrome, "Code Cache", Plain), "wasm", Cache, 40);
  int gob = p.add(c, "go-build", Cache, 1);
  // 256 two-digit go-build folders, made while the budget lasts. mesa gets about 60% of its 256.
  for (int i = 0; i < 256; i++) p.add(gob, sf("%02x", i), Cache, 6);
  int mesa = p.add(c, "mesa_shader_cache", Cache, 1);
  for (int i = 0; i < 256; i++)
    if (r.chance(0.6)) p.add(mesa, sf("%02x", i), Cache, 2);
  // Yarn's cache: one folder per package version, thousands side by side.
  p.share(0.6, [&] {
    int v6 = p.add(p.add(c, "yarn", Plain), "v6", Plain, 0.5);
    while (p.budget > 0) {
      std::string n = npmName(r);
      int e = p.add(v6, "npm-" + n + "-" + version(r) + "-" + hex(r, 40) + "-integrity", Plain, 0);
      int inner = p.add(p.add(e, "node_modules", Plain, 0), n, NodePkg, 6);
      if (r.chance(0.4)) p.add(inner, r.chance(0.5) ? "lib" : "dist", NodePkg);
    }
  });
  // pip's http cache: five levels of one-character folders.
  p.share(0.5, [&] {
    int http = p.add(p.add(c, "pip", Plain), "http-v2", Plain);
    while (p.budget > 0 && http >= 0) {
      int d = http;
      // Five levels of single hex digits through child. Paths that repeat reuse existing folders,
      // and only new ones spend budget. Only the fifth level holds files.
      for (int lvl = 0; lvl < 5 && d >= 0; lvl++) d = p.child(d, hex(r, 1), lvl == 4 ? Cache : Plain, lvl == 4 ? 1.5 : 0);
    }
  });
  std::vector<std::string> none;
  while (p.budget > 0) {
    int app = p.add(c, invented(r, 2, 4), Cache, 5);
    if (app < 0) break;
    p.grow(app, r.range(1, 30), Cache, 4, none, 0);
  }
}

void settings(Planner& p, int home) {
  auto& r = p.r;
  int local = p.add(home, ".local", Plain);
  int share = p.add(local, "share", Plain);
  p.add(local, "bin", Libs, 12);
  p.add(local, "state", Config, 3);
  int trash = p.add(share, "Trash", Plain);
  int tfiles = p.add(trash, "files", Trash);
  p.add(trash, "info", Config, 60);
  p.add(share, "applications", Config, 20);
  p.add(share, "fonts", Fonts);
  p.add(share, "recently-used.d", Config, 2);
  p.add(share, "keyrings", Config, 3);
  int icons = p.add(p.add(share, "icons", Plain), "hicolor", Plain);
  for (const char* s : {"16x16", "22x22", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256", "scalable"})
    p.add(p.add(icons, s, Plain), "apps", Config, 15);
  int sp = p.add(p.add(p.add(local, "lib", Plain), "python3.11", Plain), "site-packages", PyPkg, 3);
  for (int i = r.range(10, 40); i > 0; i--) {
    int pk = p.add(sp, invented(r, 2, 4), PyPkg);
    p.add(pk, "__pycache__", PyPkg);
  }
  int tg = p.add(p.add(p.add(share, "TelegramDesktop", Plain), "tdata", Config, 8), "user_data", Plain);
  int tgc = p.add(tg, "cache", Plain);
  // 64 cache folders under eight parents "0"–"7". Names are two uppercase hex digits of i, so each
  // parent holds eight of them.
  for (int i = 0; i < 64; i++) p.add(p.add(tgc, sf("%d", i % 8), Plain, 0), sf("%02X", i), Cache, 30);
  std::vector<std::string> none;
  p.share(0.3, [&] {
    // Steam takes 30% of the settings budget. Each game grows 10 to 400 folders from the gdirs
    // names.
    int common = p.add(p.add(p.add(share, "Steam", Plain), "steamapps", Config, 10), "common", Plain);
    std::vector<std::string> gdirs{"data", "bin", "maps", "sound", "textures", "shaders", "movies", "locale",
                                   "scripts", "models", "lib64", "Plugins", "Content", "Paks"};
    while (p.budget > 0 && common >= 0) {
      int g = p.add(common, title(r, 1, 3), Game, 8);
      p.grow(g, r.range(10, 400), Game, r.range(3, 7), gdirs, 0.03);
    }
  });
  // A tenth of the remaining budget goes into the trash, whose files imitate other kinds.
  p.grow(tfiles, p.budget / 10, Trash, 4, none);
  int conf = p.add(home, ".config", Config, 12);
  p.share(0.35, [&] {
    int chrome = p.add(p.add(conf, "google-chrome", Config, 4), "Default", Config, 30);
    int ext = p.add(chrome, "Extensions", Plain);
    for (int i = r.range(8, 25); i > 0 && p.budget > 0; i--) {
      std::string id;
      // Extension ids are 32 letters from a to p.
      for (int k = 0; k < 32; k++) id += char('a' + r.below(16));
      int v = p.add(p.add(ext, id, Plain), version(r) + "_0", WebDoc, 6);
      int loc = p.add(v, "_locales", Plain);
      // k runs from the drawn count minus 1 down to 0, so an extension gets the first 1 to 13
      // languages of kLangs.
      for (int k = r.range(1, 13) - 1; k >= 0; k--) p.add(loc, kLangs[k], Config, 1);
      for (const char* s : {"js", "css", "images", "html"})
        if (r.chance(0.6)) p.add(v, s, WebDoc);
    }
    int idb = p.add(chrome, "IndexedDB", Plain);
    p.add(p.add(chrome, "Local Storage", Plain), "leveldb", Config, 20);
    int sw = p.add(p.add(p.add(chrome, "Service Worker", Plain), "CacheStorage", Plain), hex(r, 40), Plain);
    // The rest of Chrome's share is split evenly between IndexedDB origins and service-worker
    // cache folders.
    while (p.budget > 0) {
      if (r.chance(0.5)) {
        p.add(idb, sf("https_%s.%s_0.indexeddb.leveldb", invented(r, 2, 4).c_str(), r.chance(0.7) ? "com" : "org"),
              Config, 5);
      } else {
        int o = p.add(sw, hex(r, 40), Plain);
        p.add(o, sf("%s-%s-%s-%s-%s", hex(r, 8).c_str(), hex(r, 4).c_str(), hex(r, 4).c_str(), hex(r, 4).c_str(),
                    hex(r, 12).c_str()), Cache, 25);
      }
    }
  });
  p.share(0.25, [&] {
    int ff = p.add(p.add(home, ".mozilla", Plain), "firefox", Config, 3);
    int prof = p.add(ff, hex(r, 8) + ".default-release", Config, 45);
    int st = p.add(p.add(prof, "storage", Plain), "default", Plain);
    p.add(prof, "datareporting", Config, 4);
    p.add(prof, "extensions", Libs, 12);
    while (p.budget > 0 && st >= 0) {
      int o = p.add(st, sf("https+++%s.%s", invented(r, 2, 4).c_str(), r.chance(0.7) ? "com" : "net"), Config, 1);
      if (r.chance(0.6)) p.add(o, "idb", Config, 4);
      if (r.chance(0.4)) {
        int cc = p.add(p.add(o, "cache", Config, 2), "morgue", Plain);
        for (int i = r.range(1, 12); i > 0; i--) p.add(cc, std::to_string(r.range(0, 255)), Cache, 3);
      }
      if (r.chance(0.3)) p.add(o, "ls", Config, 2);
    }
  });
  std::vector<int> apps;
  for (const char* a : kConfApps) apps.push_back(p.add(conf, a, Config));
  int code = apps[0];
  // workspaceStorage sits under apps[0], which is "Code" because of kConfApps' order.
  int ws = p.add(p.add(code, "User", Config, 4), "workspaceStorage", Plain);
  for (int i = r.range(20, 80); i > 0; i--) p.add(ws, hex(r, 32), Config, 2);
  while (p.budget > 0) {
    int a = apps[r.below(apps.size())];
    if (a < 0) break;
    p.grow(a, r.range(1, 10), Config, 4, none);
  }
  // The fifo goes into .local/share.
  p.fifos.push_back(share);
}

void devCaches(Planner& p, int home) {
  auto& r = p.r;
  std::vector<std::string> none;
  std::vector<std::string> mods;
  for (const char* w : kCode) mods.emplace_back(w);
  p.share(0.3, [&] {
    int reg = p.add(p.add(home, ".cargo", Plain), "registry", Plain);
    // One index name is shared by the cache, index and src folders, which places them side by
    // side.
    std::string ix = "index.crates.io-" + hex(r, 16);
    p.add(p.add(reg, "cache", Plain), ix, Libs, 400);
    p.add(p.add(reg, "index", Plain), ix, Config, 3);
    int src = p.add(p.add(reg, "src", Plain), ix, Plain);
    while (p.budget > 0 && src >= 0) {
      int cr = p.add(src, invented(r, 2, 4) + "-" + version(r), Source, 6);
      p.grow(p.add(cr, "src", Source), r.range(0, 25), Source, r.range(1, 4), mods, 0);
      if (r.chance(0.4)) p.add(cr, "tests", Source);
      if (r.chance(0.3)) p.add(cr, "benches", Source, 3);
      if (r.chance(0.3)) p.add(cr, "examples", Source, 4);
    }
  });
  p.share(0.25, [&] {
    int repo = p.add(p.add(home, ".m2", Plain), "repository", Plain);
    const char* orgs[] = {"org", "com", "io", "net"};
    while (p.budget > 0 && repo >= 0) {
      // Top-level org folders come through child, so they are shared. The 1 to 4 levels below are
      // fresh folders each round.
      int d = p.child(repo, r.pick(orgs), Plain, 0);
      for (int lvl = r.range(1, 4); lvl > 0; lvl--) d = p.add(d, invented(r, 2, 3), Plain, 0);
      for (int a = r.range(1, 8); a > 0; a--) {
        int art = p.add(d, invented(r, 2, 4) + (r.chance(0.4) ? "-core" : ""), Libs, 1);
        for (int v = r.range(1, 4); v > 0; v--) p.add(art, version(r), Libs, 6);
      }
    }
  });
  p.share(0.25, [&] {
    int mod = p.add(p.add(p.add(home, "go", Plain), "pkg", Plain), "mod", Plain);
    int gh = p.add(mod, "github.com", Plain);
    int dl = p.add(p.add(mod, "cache", Plain), "download", Plain);
    while (p.budget > 0 && gh >= 0) {
      std::string user = invented(r, 2, 3);
      int u = p.add(gh, user, Plain, 0);
      for (int i = r.range(1, 3); i > 0; i--) {
        std::string repo = invented(r, 2, 4);
        int m = p.add(u, repo + "@v" + version(r), Source, 8);
        p.grow(m, r.range(0, 30), Source, r.range(1, 4), mods, 0.01);
        // The download path repeats user and repo through add. The folder already made under the
        // same user gets a numbered twin.
        p.add(p.add(p.add(dl, user, Plain), repo, Plain), "@v", Libs, 6);
      }
    }
  });
  int npm = p.add(p.add(home, ".npm", Plain), "_cacache", Plain);
  int content = p.add(p.add(npm, "content-v2", Plain), "sha512", Plain);
  int index = p.add(npm, "index-v5", Plain);
  // The remainder goes into npm's cache as two levels of two-hex-digit folders under index-v5 or
  // content-v2/sha512, reused through child.
  while (p.budget > 0 && index >= 0) {
    int base = r.chance(0.5) ? index : content;
    p.child(p.child(base, hex(r, 2), Plain, 0), hex(r, 2), Cache, 2.5);
  }
}

void flatpaks(Planner& p, int home) {
  auto& r = p.r;
  int app = p.add(p.add(home, ".var", Plain), "app", Plain);
  std::vector<std::string> none;
  std::vector<int> ids;
  for (const char* a : kApps) ids.push_back(p.add(app, a, Plain));
  while (p.budget > 0) {
    int a = ids[r.below(ids.size())];
    if (a < 0) break;
    static const char* const parts[] = {"cache", "config", "data"};
    static const Kind kinds[] = {Cache, Config, Config};
    int i = int(r.below(3));
    // Repeated parts under one app become "cache 2", "cache 3" and so on through add's numbering.
    int sub = p.add(a, parts[i], kinds[i], 2);
    p.grow(sub, r.range(2, 60), kinds[i], r.range(3, 5), none);
  }
}

void mail(Planner& p, int home) {
  auto& r = p.r;
  int md = p.add(home, "Maildir", Plain);
  int inbox = p.add(md, "INBOX", Plain);
  // INBOX/cur is wide at 12,000 files per million. Each further folder gets cur, new and tmp like
  // a maildir.
  p.makeWide(p.add(inbox, "cur", Mail), 12000);
  p.add(inbox, "new", Mail, 3);
  p.add(inbox, "tmp", Mail, 0);
  while (p.budget > 0) {
    int f = p.add(md, r.chance(0.5) ? sf(".Archive.%d", r.range(2010, 2024)) : sf(".%s", capWord(r).c_str()), Plain);
    p.add(f, "cur", Mail, 40);
    p.add(f, "new", Mail, 1);
    p.add(f, "tmp", Mail, 0);
  }
}

void misc(Planner& p, int home) {
  auto& r = p.r;
  std::vector<std::string> none;
  p.add(home, "Desktop", Downloads, 25);
  p.add(home, "Templates", Docs, 4);
  p.add(home, "Public", Plain);
  p.add(home, "bin", Libs, 15);
  p.add(home, ".ssh", Config, 5);
  p.add(home, ".gnupg", Config, 6);
  int snap = p.add(home, "snap", Plain);
  for (const char* s : {"firefox", "code", "spotify", "slack", "zoom-client", "postman"}) {
    int a = p.add(snap, s, Plain);
    p.add(a, std::to_string(r.range(100, 5000)), Config, 6);
    p.add(a, "common", Plain);
    int cur = p.add(a, std::to_string(r.range(100, 5000)), Plain);
    p.grow(cur, r.range(2, 20), Config, 3, none);
  }
  int docs = -1;
  // Finds Documents by name among home's children. If that area could not make it, misc grows
  // under home instead.
  for (size_t i = 0; i < p.dirs.size(); i++)
    if (p.dirs[i].parent == 0 && p.dirs[i].name == "Documents") docs = int(i);
  if (docs < 0) docs = home;
  while (p.budget > 0) p.grow(docs, 50, Docs, 5, none);
  // Links and a fifo that walkers must not follow or count.
  p.links.push_back({home, ".loop", "."});
  // These links point into the tree, outside it, to nowhere, and (.loop, target ".") back at home
  // itself.
  p.links.push_back({home, "Latest Photos", "Pictures/2024"});
  p.links.push_back({home, ".steam", ".local/share/Steam"});
  p.links.push_back({home, "python", "/usr/bin/python3"});
  p.links.push_back({home, "dangling", "nowhere/at/all"});
}

// ---------------------------------------------------------------------------------
// Files.

struct FilePlan {
  // The file name before de-duplication against its folder's other entries.
  std::string name;
  // Median size in bytes. Zero or below makes an empty file.
  double median;
  // Spread of the lognormal size around the median.
  double sigma;
};

struct FolderGen {
  Rng r;
  Kind kind;
  // Files made so far in this folder. Kinds use it for track numbers, fixed-name slots and cycling
  // suffixes.
  int seq = 0;
  // Random start from 1 to 8999, so camera-style numbers differ between folders. They are taken
  // modulo 10,000: base 9998 with seq 3 gives IMG_0001.
  int base;
  // The folder's name. Video uses it in file names, and PyPkg chooses its layout by it.
  std::string label;
  explicit FolderGen(uint64_t seed, Kind k, const std::string& l) : r(seed), kind(k), base(0), label(l) {
    base = r.range(1, 8999);
  }

  FilePlan next() {
    seq++;
    const double KB = 1024, MB = KB * 1024, GB = MB * 1024;
    switch (kind) {
      // Photo mix: 60% IMG_####.JPG, 15% dated JPEGs, 8% HEIC, 7% PXL, 5% videos, 3% PNG, 2% AAE
      // sidecars.
      case Photos: {
        double c = r.uni();
        if (c < 0.6) return {sf("IMG_%04d.JPG", (base + seq) % 10000), 3.5 * MB, 0.5};
        if (c < 0.75) return {sf("IMG_%d%02d%02d_%06d.jpg", r.range(2012, 2024), r.range(1, 12), r.range(1, 28),
                                 r.range(0, 235959)), 2.8 * MB, 0.5};
        if (c < 0.83) return {sf("IMG_%04d.HEIC", (base + seq) % 10000), 2 * MB, 0.4};
        if (c < 0.9) return {sf("PXL_%d%02d%02d_%09d.jpg", r.range(2019, 2024), r.range(1, 12), r.range(1, 28),
                                r.range(0, 235959999)), 3 * MB, 0.5};
        if (c < 0.95) return {sf("VID_%04d.MP4", (base + seq) % 10000), 60 * MB, 1.0};
        if (c < 0.98) return {sf("IMG_%04d.PNG", (base + seq) % 10000), 1.2 * MB, 0.8};
        return {sf("IMG_%04d.AAE", (base + seq) % 10000), 1 * KB, 0.2};
      }
      case Raw:
        // Raw folders: 30% sidecars. The raw files are NEF at 50%, ARW at 25% and CR2 at 25%.
        if (r.chance(0.3)) return {sf("DSC_%04d.xmp", (base + seq) % 10000), 9 * KB, 0.3};
        return {sf("DSC_%04d.%s", (base + seq) % 10000, r.chance(0.5) ? "NEF" : r.chance(0.5) ? "ARW" : "CR2"),
                25 * MB, 0.2};
      case Screens:
        return {sf("Screenshot from %d-%02d-%02d %02d-%02d-%02d.png", r.range(2015, 2024), r.range(1, 12),
                   r.range(1, 28), r.range(0, 23), r.range(0, 59), r.range(0, 59)), 300 * KB, 0.8};
      case Music: {
        // The first file is a cover 80% of the time, which shifts track numbers: the first track
        // is then "02".
        if (seq == 1 && r.chance(0.8)) return {r.chance(0.7) ? "cover.jpg" : "folder.jpg", 150 * KB, 0.7};
        double c = r.uni();
        const char* ext = c < 0.6 ? "mp3" : c < 0.8 ? "flac" : c < 0.93 ? "m4a" : c < 0.97 ? "ogg" : "cue";
        // The test is on the first letter: "flac" gets 30 MB, "cue" 2 KB, and mp3, m4a and ogg 8
        // MB.
        double med = ext[0] == 'f' ? 30 * MB : ext[0] == 'c' ? 2 * KB : 8 * MB;
        return {sf("%02d - %s.%s", seq, title(r, 1, 5).c_str(), ext), med, 0.4};
      }
      case Video: {
        if (r.chance(0.2)) return {sf("%s.%s.srt", label.c_str(), r.pick(kLangs)), 60 * KB, 0.4};
        if (r.chance(0.05)) return {label + ".nfo", 4 * KB, 0.5};
        const char* ext = r.chance(0.5) ? "mkv" : r.chance(0.7) ? "mp4" : r.chance(0.5) ? "avi" : "webm";
        return {sf("%s.S%02dE%02d.%dp.%s", label.c_str(), r.range(1, 9), seq, r.chance(0.6) ? 1080 : 720, ext),
                700 * MB, 0.8};
      }
      case Docs: {
        static const char* const ext[] = {"pdf", "pdf", "pdf", "docx", "docx", "xlsx", "odt", "txt", "md",
                                          "pptx", "csv", "ods", "doc", "xls", "rtf", "epub", "bak", "tex", "log"};
        const char* e = r.pick(ext);
        // By first letters: pptx gets 3 MB; txt, tex, md and csv get 8 KB; every other extension
        // gets 180 KB. sigma 1.6 spreads sizes over orders of magnitude.
        double med = e[0] == 'p' && e[1] == 'p' ? 3 * MB : e[0] == 't' || e[0] == 'm' || e[0] == 'c' ? 8 * KB
                                                                                                    : 180 * KB;
        std::string n = r.chance(0.3) ? sf("%s_%d", word(r).c_str(), r.range(2008, 2024)) : title(r, 1, 4);
        return {n + "." + e, med, 1.6};
      }
      case Downloads: {
        // About one download in 250 is a 3 GB disc image.
        if (r.chance(0.004)) return {invented(r, 2, 4) + "-" + version(r) + "-amd64.iso", 3 * GB, 0.4};
        static const char* const ext[] = {"pdf", "zip", "deb", "tar.gz", "jpg", "png", "exe", "AppImage", "pdf",
                                          "mp4", "docx", "torrent", "xlsx", "mp3", "json", "csv", "txt", "msi",
                                          "7z", "svg", "html", "crdownload"};
        const char* e = r.pick(ext);
        double med = !strcmp(e, "mp4") ? 80 * MB
                     : !strcmp(e, "torrent") || !strcmp(e, "json") || !strcmp(e, "txt") ? 20 * KB : 4 * MB;
        std::string n = r.chance(0.5) ? invented(r, 2, 5) + "-" + version(r) : title(r, 1, 4);
        if (r.chance(0.08)) n += sf(" (%d)", r.range(1, 4));
        return {n + "." + e, med, 1.5};
      }
      // 38 hex digits. Together with the two-digit fan-out folder they make 40.
      case GitObj: return {hex(r, 38), 1.5 * KB, 1.5};
      case GitMeta: {
        static const char* const n[] = {"HEAD", "config", "description", "index", "packed-refs", "ORIG_HEAD",
                                        "FETCH_HEAD", "COMMIT_EDITMSG", "exclude", "main", "master", "develop"};
        // The first 12 files each have a 70% chance of taking the fixed name at their position.
        // Slot 4, "index", is large at 200 KB.
        if (seq <= 12 && r.chance(0.7)) return {n[seq - 1], seq == 4 ? 200 * KB : 100, 1.0};
        if (r.chance(0.3)) return {sf("pre-%s.sample", invented(r, 2, 3).c_str()), 2 * KB, 0.5};
        return {r.chance(0.5) ? sf("v%s", version(r).c_str()) : sf("feature-%s", invented(r, 2, 3).c_str()), 41,
                0.01};
      }
      case GitPack: {
        std::string h = hex(r, 40);
        static const char* const ext[] = {"pack", "idx", "rev"};
        int k = (seq - 1) % 3;
        // The pack, idx, rev cycle draws a new hash for each file, so the three names in one cycle
        // do not share a hash.
        return {"pack-" + h + "." + ext[k], k == 0 ? 20 * MB : 200 * KB, 2.0};
      }
      case NodePkg: {
        static const char* const fixed[] = {"package.json", "README.md", "LICENSE", "index.js", "index.d.ts",
                                            "CHANGELOG.md"};
        // The first six files each have a 60% chance of their fixed name. Slot 6, the changelog,
        // gets 12 KB.
        if (seq <= 6 && r.chance(0.6)) return {fixed[seq - 1], seq == 6 ? 12 * KB : 2 * KB, 1.0};
        static const char* const ext[] = {"js", "js", "js", "mjs", "cjs", "d.ts", "js.map", "json", "ts", "md",
                                          "d.mts", "flow", "min.js", "node"};
        const char* e = r.pick(ext);
        return {std::string(r.chance(0.5) ? r.pick(kCode) : npmName(r)) + "." + e,
                !strcmp(e, "node") ? 400 * KB : 3 * KB, 1.4};
      }
      case Source: {
        static const char* const ext[] = {"c",  "cpp", "h",   "hpp",  "py",  "rs",   "go",  "js",  "ts",
                                          "java", "md", "txt", "json", "yml", "sh",   "toml", "cmake", "proto",
                                          "svg", "png", "lock", "gitignore", "cc", "sql"};
        // About 3% build files and 2% license or editorconfig. The rest are code-word names with a
        // random extension.
        if (r.chance(0.03)) return {r.chance(0.5) ? "Makefile" : "CMakeLists.txt", 3 * KB, 0.8};
        if (r.chance(0.02)) return {r.chance(0.5) ? "LICENSE" : ".editorconfig", 1 * KB, 0.5};
        const char* e = r.pick(ext);
        std::string n = r.pick(kCode);
        if (r.chance(0.6)) n += "_" + std::string(r.pick(kCode));
        return {n + "." + e, 6 * KB, 1.3};
      }
      case Build: {
        static const char* const ext[] = {"o", "o", "o", "d", "a", "so", "rlib", "rmeta", "cmake", "make",
                                          "ninja", "bin", "json", "txt", "ts", "timestamp"};
        const char* e = r.pick(ext);
        return {sf("%s-%s.%s", r.pick(kCode), hex(r, 8).c_str(), e), 40 * KB, 2.0};
      }
      case PyPkg: {
        // The layout depends on the folder name: __pycache__ holds .pyc files; a .dist-info folder
        // cycles through its eight fixed names by seq; other folders start with __init__.py.
        if (label == "__pycache__")
          return {sf("%s.cpython-311.pyc", r.pick(kCode)), 8 * KB, 1.2};
        if (label.size() > 10 && label.compare(label.size() - 10, 10, ".dist-info") == 0) {
          static const char* const n[] = {"METADATA", "RECORD", "WHEEL", "INSTALLER", "LICENSE", "top_level.txt",
                                          "entry_points.txt", "REQUESTED"};
          return {n[(seq - 1) % 8], 3 * KB, 1.0};
        }
        if (seq == 1) return {"__init__.py", 500, 2.0};
        static const char* const ext[] = {"py", "py", "py", "pyi", "so", "json", "txt", "typed"};
        const char* e = r.pick(ext);
        std::string n = r.pick(kCode);
        if (!strcmp(e, "so")) return {"_" + n + ".cpython-311-x86_64-linux-gnu.so", 600 * KB, 1.5};
        return {n + "." + e, 7 * KB, 1.4};
      }
      case Cache: {
        double c = r.uni();
        // 55% 40-digit uppercase hex, 20% "_0" entries, 10% .cache, 7% numbered, 4% "index". The
        // last 4% are .tmp files whose zero median makes them empty.
        if (c < 0.55) return {hex(r, 40, true), 20 * KB, 2.0};
        if (c < 0.75) return {hex(r, 16) + "_0", 30 * KB, 2.0};
        if (c < 0.85) return {hex(r, 32) + ".cache", 8 * KB, 1.5};
        if (c < 0.92) return {sf("f_%06x", seq), 60 * KB, 1.5};
        if (c < 0.96) return {"index", 100 * KB, 1.0};
        return {hex(r, 20) + ".tmp", 0, 0};
      }
      case Thumbs: return {hex(r, 32) + ".png", 25 * KB, 0.7};
      case Config: {
        static const char* const ext[] = {"json", "conf", "ini", "xml", "yaml", "toml", "cfg", "rc", "sqlite",
                                          "db", "db-journal", "sqlite-wal", "ldb", "log", "lock", "dat", "js",
                                          "desktop", "png", "svg", "bak", ""};
        const char* e = r.pick(ext);
        // Database-like extensions (sqlite*, db*, ldb) get a 2 MB median and all others 2 KB. The
        // empty extension makes a bare name.
        bool db = !strncmp(e, "sqlite", 6) || !strncmp(e, "db", 2) || !strcmp(e, "ldb");
        std::string n = r.chance(0.5) ? std::string(r.pick(kCode)) : word(r);
        // 20% of names become the six-digit sequence number, for example 000007.
        if (r.chance(0.2)) n = sf("%06d", seq);
        return {*e ? n + "." + e : n, db ? 2 * MB : 2 * KB, 1.8};
      }
      case Libs: {
        static const char* const ext[] = {"so", "jar", "pom", "jar.sha1", "pom.sha1", "a", "h", "crate",
                                          "whl", "so.1", "", "sh", "py", "rlib"};
        const char* e = r.pick(ext);
        std::string n = sf("lib%s", invented(r, 2, 4).c_str());
        if (!strcmp(e, "so.1")) return {n + sf(".so.%d.%d", r.range(1, 9), r.range(0, 30)), 800 * KB, 1.5};
        // Checksum files are 40 bytes with almost no spread. An empty extension gives a bare
        // invented name.
        if (!strcmp(e, "jar.sha1") || !strcmp(e, "pom.sha1")) return {n + "." + e, 40, 0.01};
        return {*e ? n + "." + e : invented(r, 2, 4), 300 * KB, 2.2};
      }
      case Game: {
        static const char* const ext[] = {"pak", "vpk", "dll", "so", "bin", "dat", "ogg", "wav", "png", "json",
                                          "dds", "bnk", "wem", "ini", "txt", "x86_64", "acf", "ucas", "utoc"};
        const char* e = r.pick(ext);
        // pak, vpk and ucas archives get 100 MB; every other game file 300 KB.
        double med = !strcmp(e, "pak") || !strcmp(e, "vpk") || !strcmp(e, "ucas") ? 100 * MB : 300 * KB;
        return {sf("%s%03d.%s", r.chance(0.5) ? r.pick(kCode) : "data", seq, e), med, 1.5};
      }
      case Mail: {
        // Message times fall anywhere in the fixed window and ignore the folder's own time. The
        // file's mtime is drawn separately.
        int64_t t = kTimeFrom + int64_t(r.below(uint64_t(kTimeTo - kTimeFrom)));
        return {sf("%lld.M%dP%d.%s,S=%d:2,%s", (long long)t, r.range(100000, 999999), r.range(1000, 99999),
                   "desk", r.range(800, 900000), r.chance(0.8) ? "S" : "RS"), 8 * KB, 1.5};
      }
      case Fonts: {
        static const char* const ext[] = {"ttf", "otf", "woff2", "ttc"};
        return {sf("%s-%s.%s", title(r, 1, 2).c_str(), r.chance(0.5) ? "Regular" : "Bold", r.pick(ext)),
                250 * KB, 1.0};
      }
      case Trash: {
        Kind ks[] = {Docs, Downloads, Photos, Source, Music, Config};
        // Each trashed file comes from a one-off generator of a random other kind, seeded from
        // this folder's stream. seq is copied so fixed-name slots still apply. Trash is not among
        // the kinds, so there is no recursion.
        FolderGen g(r.next(), ks[r.below(6)], label);
        g.seq = seq;
        return g.next();
      }
      case WebDoc: {
        static const char* const ext[] = {"html", "css", "js", "svg", "woff2", "png", "json", "map"};
        return {sf("%s.%s", r.pick(kCode), r.pick(ext)), 12 * KB, 1.5};
      }
      case Plain:
      default: {
        static const char* const n[] = {".directory", "desktop.ini", ".DS_Store", "Thumbs.db", "notes.txt",
                                        "readme.txt", "todo.md", "index.html", ".hidden", "list.csv"};
        // The first ten files each have a 50% chance of the fixed name at their position.
        // Otherwise a title, 70% of them with .txt.
        if (seq <= 10 && r.chance(0.5)) return {n[seq - 1], 4 * KB, 1.5};
        return {title(r, 1, 3) + (r.chance(0.7) ? ".txt" : ""), 10 * KB, 2.0};
      }
    }
  }

  int64_t sizeOf(const FilePlan& f) {
    // Empty when the median is zero or below, and for 2% of all files.
    if (f.median <= 0 || r.chance(0.02)) return 0;  // lock files, empty __init__.py, placeholders
    double s = f.median * std::exp(f.sigma * r.normal());
    // In 0.2% of files the size is multiplied by a Pareto factor of at least 1. u = 0.9 gives
    // 0.1^(−2/3) ≈ 4.64.
    if (r.chance(0.002)) s *= std::pow(1.0 - r.uni(), -1.0 / 1.5);  // the rare giant
    // Kept between 1 byte and 64 GiB.
    return int64_t(std::clamp(s, 1.0, 64.0 * 1024 * 1024 * 1024));
  }
};

// How far back the files of a folder lie from the folder's own time, in seconds.
double spreadOf(Kind k) {
  // Photo and raw files lie within days of their folder's time and package and build files within
  // two minutes. Downloads and mail stretch back years.
  switch (k) {
    case Photos: case Raw: return 86400 * 2;
    case NodePkg: case NodeBin: case PyPkg: case Build: return 120;
    case GitObj: case GitMeta: case GitPack: return 86400 * 60;
    case Docs: case Trash: return 86400 * 365;
    case Downloads: case Mail: return 86400 * 900;
    case Cache: case Thumbs: return 86400 * 120;
    default: return 86400 * 30;
  }
}

// Twice the processors this process may run on, kept to 4–16: 12 processors give 16, and one
// processor gives 4.
int threadCount() {
  cpu_set_t set;
  int n = 1;
  if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
  return std::clamp(2 * n, 4, 16);
}

template <class F>
void parallel(size_t n, F f) {
  std::atomic<size_t> nextIdx{0};
  std::vector<std::thread> ts;
  for (int t = threadCount(); t > 0; t--)
    ts.emplace_back([&] {
      for (;;) {
        size_t i = nextIdx.fetch_add(1);
        if (i >= n) return;
        f(i);
      }
    });
  for (auto& t : ts) t.join();
}

// Appends errno's text, so call it straight after the failing call.
[[noreturn]] void die(const std::string& what) {
  fprintf(stderr, "gen_tree: %s: %s\n", what.c_str(), strerror(errno));
  exit(1);
}

timespec ts(int64_t sec, long ns) {
  timespec t{};
  t.tv_sec = sec;
  t.tv_nsec = ns;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  // --format: the version of the tree's layout, which a reused tree must match.
  if (argc == 2 && !strcmp(argv[1], "--format")) {
    printf("%d\n", kFormat);
    return 0;
  }
  // -n: plan and print the summary without touching the disk.
  bool dry = argc > 1 && !strcmp(argv[1], "-n");
  // Dropping -n leaves the positional arguments where a normal run has them.
  if (dry) argv++, argc--;
  if (argc < 2 || argc > 4) {
    fprintf(stderr, "usage: gen_tree [-n] OUT [FILES=1000000] [FOLDERS=100000] | gen_tree --format\n");
    return 2;
  }
  std::string out = argv[1];
  int64_t nFiles = argc > 2 ? std::atoll(argv[2]) : 1000000;
  int64_t nFolders = argc > 3 ? std::atoll(argv[3]) : 100000;
  // Negative file counts and fewer than 50 folders are refused.
  if (nFiles < 0 || nFolders < 50) {
    fprintf(stderr, "gen_tree: need at least 50 folders and no negative counts\n");
    return 2;
  }
  std::string home = out + "/home";
  std::string marker = out + "/params";
  // Writing into an existing home would meet O_EXCL failures on the first name that is already
  // there.
  if (!dry && access(home.c_str(), F_OK) == 0) {
    fprintf(stderr, "gen_tree: %s exists already; remove it first\n", home.c_str());
    return 1;
  }
  if (!dry) {
    mkdir(out.c_str(), 0755);
    // The old params goes first, so an interrupted run leaves a tree without a marker, which no
    // later run will reuse.
    unlink(marker.c_str());
  }

  // 1. The folder plan.
  Planner p(nFolders);
  // home is folder 0 of the plan.
  const int h = 0;
  // The fixed shares add up to 0.96. Budget an area leaves unspent carries into the next, and misc
  // takes whatever remains.
  p.area(0.06, [&] { pictures(p, h); });
  p.area(0.04, [&] { music(p, h); });
  p.area(0.01, [&] { videos(p, h); });
  p.area(0.08, [&] { documents(p, h); });
  p.area(0.015, [&] { downloads(p, h); });
  p.area(0.32, [&] { code(p, h); });
  p.area(0.16, [&] { cache(p, h); });
  p.area(0.11, [&] { settings(p, h); });
  p.area(0.12, [&] { devCaches(p, h); });
  p.area(0.035, [&] { flatpaks(p, h); });
  p.area(0.01, [&] { mail(p, h); });
  p.area(1.0, [&] { misc(p, h); });  // whatever is left
  const size_t D = p.dirs.size();
  // The plan must reach the requested count exactly, or the run stops before touching any folder.
  if (int64_t(D) != nFolders) {
    fprintf(stderr, "gen_tree: planned %zu folders instead of %lld\n", D, (long long)nFolders);
    return 1;
  }

  // 2. Files per folder: the wide folders get their fixed share (scaled to the file
  //    count), the rest is drawn folder by folder in proportion to the weights.
  std::vector<int64_t> count(D, 0);
  int64_t rest = nFiles;
  for (auto [d, n] : p.wide) {
    // The fixed share scales with FILES. Camera's 20,000 becomes 4,000 for FILES = 200,000.
    // Together the shares are capped at FILES.
    int64_t c = std::min(rest, int64_t(std::llround(double(n) * double(nFiles) / 1e6)));
    count[size_t(d)] = c;
    rest -= c;
  }
  std::vector<double> cum(D);
  double acc = 0;
  // Running sum of weights. Wide folders add nothing, so their slot has zero width and upper_bound
  // never lands on it. Example: weights 2, wide, 3 give cum 2, 2, 5. u = 2.5 picks index 2, and u
  // = 1 picks index 0.
  for (size_t i = 0; i < D; i++) {
    if (p.dirs[i].fixedFiles < 0) acc += p.dirs[i].weight;
    cum[i] = acc;
  }
  // Separate streams for file placement and folder times, so a change in one step does not shift
  // the other's draws.
  Rng pickR(mix(kSeed, 7));
  for (int64_t i = 0; i < rest; i++) {
    double u = pickR.uni() * acc;
    size_t k = size_t(std::upper_bound(cum.begin(), cum.end(), u) - cum.begin());
    // The min guards against rounding that puts u at acc.
    count[std::min(k, D - 1)]++;
  }

  // 3. Paths, times, and the names taken by subfolders.
  std::vector<std::string> path(D);
  std::vector<int64_t> dirTime(D);
  std::vector<std::vector<int>> kids(D);
  std::vector<std::vector<size_t>> byDepth;
  Rng timeR(mix(kSeed, 11));
  for (size_t i = 0; i < D; i++) {
    const Dir& d = p.dirs[i];
    // The parent's path is already built, because parents have smaller indices.
    path[i] = d.parent < 0 ? home : path[size_t(d.parent)] + "/" + d.name;
    if (d.parent >= 0) kids[size_t(d.parent)].push_back(int(i));
    // Newer years hold more: a home fills up faster as time goes on.
    double u = std::pow(timeR.uni(), 0.6);
    dirTime[i] = kTimeFrom + int64_t(u * double(kTimeTo - kTimeFrom));
    if (byDepth.size() <= d.depth) byDepth.resize(d.depth + 1u);
    byDepth[d.depth].push_back(i);
  }

  // 4. Folders, level by level.
  for (auto& level : byDepth) {
    if (dry) break;
    std::atomic<bool> failed{false};
    parallel(level.size(), [&](size_t k) {
      if (mkdir(path[level[k]].c_str(), 0755) != 0) failed = true;
    });
    if (failed) die("mkdir below " + home);
  }

  // 5. Files, folder by folder; every folder draws from its own seed.
  std::atomic<int64_t> made{0}, bytes{0}, linked{0};
  std::vector<int64_t> newest(D);
  std::atomic<bool> failed{false};
  std::vector<int64_t> byKind(kKinds), bytesByKind(kKinds), dirsByKind(kKinds), depthFiles(256);
  std::mutex statsMu;
  std::unordered_map<int, std::vector<const Planner::Link*>> linksOf;
  for (const auto& l : p.links) linksOf[l.dir].push_back(&l);
  parallel(D, [&](size_t i) {
    const Dir& d = p.dirs[i];
    // Files are created relative to the folder's descriptor, which saves resolving the full path
    // for every file.
    int dfd = dry ? -1 : open(path[i].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0 && !dry) {
      failed = true;
      return;
    }
    // Subfolder names are reserved first. A file name that clashes gets a suffix: a second
    // "notes.txt" becomes "notes.txt_1".
    std::unordered_set<std::string> taken;
    for (int k : kids[i]) taken.insert(p.dirs[size_t(k)].name);
    // Seeded by folder index, so each folder's names, sizes and times do not depend on which
    // thread runs it.
    FolderGen g(mix(kSeed, i), d.kind, d.name);
    double spread = spreadOf(d.kind);
    int64_t top = dirTime[i], localBytes = 0;
    for (int64_t f = 0; f < count[i]; f++) {
      FilePlan s = g.next();
      std::string name = s.name;
      for (int n = 1; !taken.insert(name).second; n++) name = s.name + sf("_%d", n);
      int64_t size = g.sizeOf(s);
      // The age behind the folder's time is exponential with mean spread. u × 0.999 caps −log at
      // about 6.9 spreads: Docs files lie at most about 6.9 years back. They are then kept no
      // earlier than three years before the window.
      int64_t t = dirTime[i] - int64_t(spread * -std::log(1.0 - g.r.uni() * 0.999));
      t = std::max(t, kTimeFrom - 86400 * 365 * 3);
      top = std::max(top, t);
      localBytes += size;
      // Access and modify times share the second and differ in nanoseconds. These draws come
      // before the dry-run skip, so -n consumes the same random values as a real run.
      timespec tt[2] = {ts(t, long(g.r.below(1000000000))), ts(t, long(g.r.below(1000000000)))};
      if (dry) continue;
      // O_EXCL turns any leftover name into an error rather than reusing the file.
      int fd = openat(dfd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      // ftruncate only sets the length, so the file stays sparse. Empty files skip it.
      if (fd < 0 || (size > 0 && ftruncate(fd, size) != 0)) {
        fprintf(stderr, "gen_tree: %s/%s: %s\n", path[i].c_str(), name.c_str(), strerror(errno));
        failed = true;
        if (fd >= 0) close(fd);
        break;
      }
      futimens(fd, tt);
      close(fd);
    }
    if (auto it = linksOf.find(int(i)); it != linksOf.end() && !dry)
      for (const auto* l : it->second) {
        std::string name = l->name;
        for (int n = 1; !taken.insert(name).second; n++) name = l->name + sf("_%d", n);
        // A failed link is skipped without marking the run failed. The link's own time is set with
        // AT_SYMLINK_NOFOLLOW, since the loop and dangling targets cannot be stamped.
        if (symlinkat(l->target.c_str(), dfd, name.c_str()) == 0) {
          linked++;
          timespec tt[2] = {ts(dirTime[i], 0), ts(dirTime[i], 0)};
          utimensat(dfd, name.c_str(), tt, AT_SYMLINK_NOFOLLOW);
        }
      }
    for (int f : p.fifos)
      if (size_t(f) == i && !dry && mkfifoat(dfd, "gvfs-fifo", 0600) == 0) {
        linked++;
        timespec tt[2] = {ts(dirTime[i], 0), ts(dirTime[i], 0)};
        utimensat(dfd, "gvfs-fifo", tt, 0);
      }
    if (dfd >= 0) close(dfd);
    // The folder's final time is the newest of its own time and its files' times.
    newest[i] = top;
    made += count[i];
    bytes += localBytes;
    // Per-kind and per-depth totals are plain vectors shared by all threads, so they are updated
    // under the mutex.
    std::lock_guard<std::mutex> lock(statsMu);
    byKind[d.kind] += count[i];
    bytesByKind[d.kind] += localBytes;
    dirsByKind[d.kind]++;
    // Depths above 255 are counted in the last slot.
    depthFiles[std::min<size_t>(d.depth, 255)] += count[i];
  });
  if (failed) die("creating files below " + home);

  // 6. Folder times last: creating entries moved them.
  parallel(dry ? 0 : D, [&](size_t i) {
    timespec tt[2] = {ts(newest[i], 0), ts(newest[i], 0)};
    utimensat(AT_FDCWD, path[i].c_str(), tt, AT_SYMLINK_NOFOLLOW);
  });

  // 7. Summary and the marker.
  printf("folders %zu\nfiles %lld\nbytes %lld\nother entries %lld (links, fifo)\n", D, (long long)made.load(),
         (long long)bytes.load(), (long long)linked.load());
  printf("folders and files by depth:\n");
  for (size_t k = 0; k < byDepth.size(); k++)
    if (!byDepth[k].empty()) printf("  %2zu %7zu %8lld\n", k, byDepth[k].size(), (long long)depthFiles[k]);
  printf("folder kind   folders    files   GB\n");
  for (size_t k = 0; k < kKinds; k++)
    printf("  %-10s %7lld %8lld %6.0f\n", kKindName[k], (long long)dirsByKind[k], (long long)byKind[k],
           double(bytesByKind[k]) / (1 << 30));
  int64_t widest = 0;
  // Width counts files and subfolders. Links and the fifo are not included.
  for (size_t i = 0; i < D; i++) widest = std::max<int64_t>(widest, count[i] + int64_t(kids[i].size()));
  printf("widest folder %lld entries\n", (long long)widest);

  if (dry) return 0;
  // Written to a temporary name and renamed, so params appears only when complete and only after
  // the whole tree was made.
  std::string tmp = marker + ".tmp";
  FILE* m = fopen(tmp.c_str(), "w");
  if (!m) die(tmp);
  fprintf(m, "format %d\nseed %llu\nrequested_files %lld\nrequested_folders %lld\n", kFormat,
          (unsigned long long)kSeed, (long long)nFiles, (long long)nFolders);
  fprintf(m, "files %lld\nfolders %zu\nbytes %lld\nother %lld\n", (long long)made.load(), D,
          (long long)bytes.load(), (long long)linked.load());
  if (fclose(m) != 0 || rename(tmp.c_str(), marker.c_str()) != 0) die(marker);
  return 0;
}

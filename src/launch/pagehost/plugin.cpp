/*
 * Plays the browser's side of a plug-in's life to learn which page it wants for a model. It
 * searches the plug-in folder in name order for a library that loads and takes the model's
 * extension, starts it, gives it the window and the stream in the order asked for, destroys the
 * instance, and then reads the requests recorded by the harness. The first library that takes the
 * extension decides the outcome: if it fails, no other is tried.
 */
#include "launch/pagehost/plugin.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "launch/pagewriter/pagewriter.h"
#include "launch/plugstage/plugstage.h"
#include "platform/npapi/npapi.h"

namespace {

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The extension of the location's last component, lower case, no dot.
std::string extension_of(const std::string& location) {
  size_t slash = location.find_last_of("/\\");
  std::string name = slash == std::string::npos ? location : location.substr(slash + 1);
  size_t q = name.find_first_of("?#");
  // Only a location with a colon is treated as a URL, because "?" and "#" may be part of a local
  // file's name. "file:/m/a.zom?x=1" gives "zom".
  if (q != std::string::npos && location.find(':') != std::string::npos) name.resize(q);
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? "" : lower(name.substr(dot + 1));
}

bool takes_extension(const NpRegistration* r, const std::string& ext) {
  if (!r || !r->file_extents || ext.empty()) return false;
  std::string words = lower(r->file_extents);
  size_t i = 0;
  while (i < words.size()) {
    size_t end = words.find(' ', i);
    if (end == std::string::npos) end = words.size();
    // Whole words are compared, so "zo" does not match an entry "zom". An empty word from a double
    // space matches nothing, as ext is not empty here.
    if (words.compare(i, end - i, ext) == 0 && end - i == ext.size()) return true;
    i = end + 1;
  }
  return false;
}

std::vector<std::string> libraries_in(const std::string& folder) {
  std::vector<std::string> out;
  DIR* d = opendir(folder.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() < 4 || name.compare(name.size() - 3, 3, ".so") != 0) continue;
    struct stat st;
    // The folder must end in a slash, since the name is joined to it directly.
    std::string path = folder + name;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) out.push_back(path);
  }
  closedir(d);
  // readdir gives no fixed order; sorting makes the choice between two fitting plug-ins the same
  // on each run.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

std::string pagehost_plugin_folder() {
  char buf[kPlugstageMaxPath];
  if (!getPluginFolder(buf, sizeof buf, "")) return "";
  return buf;
}

int pagehost_plugin_meet(const std::string& model, HWND window, bool stream_first,
                         std::string* page, std::string* error) {
  const std::string folder = pagehost_plugin_folder();
  if (folder.empty()) {
    *error = "no browser plug-in folder is registered: run the set-up";
    return PAGEHOST_PLUGIN_E_NO_FOLDER;
  }
  const std::string ext = extension_of(model);
  for (const std::string& lib : libraries_in(folder)) {
    NpHarness np;
    // A library that does not load, or is registered for other extensions, is no error: the search
    // moves on to the next.
    if (!np.load(lib.c_str()) || !takes_extension(np.registration(), ext)) continue;
    if (np.get_entry_points() != NPERR_NO_ERROR || np.initialize() != NPERR_NO_ERROR) {
      *error = "the plug-in " + lib + " does not start";
      return PAGEHOST_PLUGIN_E_FAILED;
    }
    NPError rc = NPERR_NO_ERROR;
    NPP inst = np.new_instance(NP_EMBED, &rc);
    if (rc != NPERR_NO_ERROR) {
      *error = "the plug-in " + lib + " refuses an instance";
      return PAGEHOST_PLUGIN_E_FAILED;
    }
    // A path travels as a "file:" URL, which holds an absolute path.
    std::string path = model;
    char cwd[4096];
    // Model "wheel.zom" in the folder "/data" becomes "/data/wheel.zom". A URL may pass through
    // here too, but the next line then uses model and ignores path.
    if (!path.empty() && path[0] != '/' && getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
    const std::string url = model.find(':') != std::string::npos ? model : zeq::file_url(path);
    RECT client{};
    w32_get_client_rect(window, &client);
    // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
    auto set_window = [&] {
      return np.set_window(inst, window, static_cast<uint32_t>(client.right),
                           static_cast<uint32_t>(client.bottom));
    };
    // Both calls are made even when the first one fails, and their results are judged only after
    // the instance is destroyed, so no failure here skips the clean-up.
    NPError first = stream_first ? np.deliver_stream(inst, url.c_str()) : set_window();
    NPError second = stream_first ? set_window() : np.deliver_stream(inst, url.c_str());
    // The browser destroys the instance before it shows the new page in
    // the window; the plug-in gives the window its procedure back.
    np.destroy(inst);
    if (first != NPERR_NO_ERROR || second != NPERR_NO_ERROR) {
      *error = "the plug-in " + lib + " refuses the window or the stream";
      return PAGEHOST_PLUGIN_E_FAILED;
    }
    const auto& calls = np.get_url_calls();
    // Read after the destroy, so a request made during any of the steps above is counted. None,
    // two, or one for another target are all refused.
    if (calls.size() != 1 || calls[0].target != "_current") {
      *error = "the plug-in asked for " + std::to_string(calls.size()) +
               " pages instead of one into _current";
      return PAGEHOST_PLUGIN_E_NO_NAVIGATION;
    }
    *page = calls[0].url;
    return PAGEHOST_PLUGIN_OK;
  }
  *error = "no plug-in in " + folder + " takes \"." + ext + "\" files: run the set-up";
  return PAGEHOST_PLUGIN_E_NO_PLUGIN;
}

// What the window's handlers share: the window, the stores, the settings file and the
// fetcher. Lives on the window's thread for as long as the window handles events.
#pragma once

#include <filesystem>
#include <stop_token>

#include "lists/post_list.h"
#include "lists/project_list.h"
#include "store/post_store.h"
#include "store/project_store.h"
#include "web/fetcher.h"
#include "window/window_ops.h"

namespace qw {

class RunControl;

struct AppContext {
  explicit AppContext(WindowOps& w, FetcherOptions fetch = {})
      : window(w), fetcher(std::move(fetch)) {
    window.ShowList(Control::ProjectList, &projectList);
    window.ShowList(Control::PostList, &postList);
    window.ShowList(Control::FavouritesList, &favouritesList);
    window.ShowList(Control::PostProjectChooser, &projectChoice);
  }
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  WindowOps& window;
  Fetcher fetcher;  // for the trial, the login and the rounds of RunControl
  ProjectStore projects;
  PostStore posts;
  // What the lists show: tables over the stores, which tell the window what changed.
  ProjectListSource projectList{projects, &posts};
  PostListSource postList{posts};
  FavouritesListSource favouritesList{posts};
  ProjectChoiceSource projectChoice{projectList};
  std::filesystem::path settingsPath;
  RunControl* runControl = nullptr;  // RunButton does nothing without one
  bool trialRunning = false;         // TestButton's trial is under way
  std::stop_source trialCancel;      // asked to stop by a click on TestButton while it is
  // Where the program serves its feeds ("http://127.0.0.1:PORT/TOKEN/"); "" when it does not.
  std::string feedBase;
  // The cookies of the project in the editor and the site they belong to: filled with it, set
  // by a login from the editor, sent by its trial and stored by its submit (see CookieFor).
  struct SiteCookie {
    Text cookie;
    Text site;  // scheme, host and port: "http://bbs.example.com:8080/"
  } editorCookie;
};

// MainTabs' indexes the handlers bring to the front.
inline constexpr int kPostTab = 1;
inline constexpr int kEditorTab = 3;

}  // namespace qw

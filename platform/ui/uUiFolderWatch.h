#pragma once
// Folders watched by the main thread's event loop: OnChanged runs there with a
// folder's path each time an entry of it is added, removed or renamed (the
// system's change notices, one folder deep, nothing polled). A watched folder
// that goes stops being watched. Create, change and destroy on the main
// thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvo {

class TUiFolderWatch {
  public:
    TUiFolderWatch();
    ~TUiFolderWatch();
    TUiFolderWatch(const TUiFolderWatch&) = delete;
    TUiFolderWatch& operator=(const TUiFolderWatch&) = delete;

    // Watches exactly AFolders from now on (folders that do not exist are left out).
    void SetFolders(const std::vector<std::string>& AFolders);
    std::vector<std::string> Folders() const;
    std::function<void(const std::string& AFolder)> OnChanged;

    struct Impl;

  private:
    std::unique_ptr<Impl> FImpl;
};

} // namespace tarvo

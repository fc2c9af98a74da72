#pragma once
// A lazily opened library under a name that does not exist, for one test of
// what works without it, and under its real name again after the test: the
// tests that follow in the same process open the real one.
#include <string>
#include <utility>

namespace tarvo::testing {

class TAbsentLibraryScope {
  public:
    using TSetName = bool (*)(const std::string&);
    // Active() is false when the library is bound already (nothing changed).
    TAbsentLibraryScope(TSetName ASetName, const std::string& AAbsent, std::string AReal)
        : FSetName(ASetName), FReal(std::move(AReal)), FActive(ASetName(AAbsent)) {}
    ~TAbsentLibraryScope() {
        if (FActive) FSetName(FReal);
    }
    TAbsentLibraryScope(const TAbsentLibraryScope&) = delete;
    TAbsentLibraryScope& operator=(const TAbsentLibraryScope&) = delete;
    bool Active() const { return FActive; }

  private:
    TSetName FSetName;
    std::string FReal;
    bool FActive;
};

} // namespace tarvo::testing

#pragma once
// TuKeptSections: the sections of a document that belong to a panel this
// program does not build (the grid, the interface builder, the mixer, the
// light master, the panel-level wires, the preset lists ...). They are kept
// as they were read, in file order, and written back in their place, so that
// opening and saving a document never loses what another panel stored.
//
// Threads: main thread (with the document being read or written).
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tarvo {

class TuMemIniFile;

class TuKeptSections {
  public:
    // Replaces what is kept by the sections of AIni that AOwns accepts, in file
    // order. ASections is the ini's section list when the caller has it.
    void Take(TuMemIniFile& AIni, const std::function<bool(const std::string&)>& AOwns,
              const std::vector<std::string>* ASections = nullptr);
    // The section APrefix and every section whose name begins with it.
    void TakePrefix(TuMemIniFile& AIni, const std::string& APrefix,
                    const std::vector<std::string>* ASections = nullptr);
    // Writes the kept sections, each with its values in the order read.
    void Write(TuMemIniFile& AIni) const;
    void Clear() { FSections.clear(); }
    // Drops this thread's index of section names: a reader calls it before a
    // new document, so an index of an earlier one is never taken for it.
    static void ForgetIndex();
    bool Empty() const { return FSections.empty(); }
    size_t Count() const { return FSections.size(); }

  private:
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> FSections;
};

} // namespace tarvo

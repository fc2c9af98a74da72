#pragma once
// How a document names the files it uses, so that a workspace keeps its
// sounds when its folder moves or ships inside the bundle.
#include <string>

namespace tarvo {

// APath as ADocument stores it: a file under the document's own folder by its
// path from that folder ("Medias/Bell.wav"); else a file of the bundle's
// Contents in the bundle's "./Contents/..." form; else the path as it is.
std::string uFileStoredForm(const std::string& APath, const std::string& ADocument);
// A stored name read back for ADocument: the bundle's "./" form against the
// bundle, a plain relative path against the document's folder; absolute paths
// (older documents), addresses and "-" as they are.
std::string uFileFromStoredForm(const std::string& AStored, const std::string& ADocument);

} // namespace tarvo

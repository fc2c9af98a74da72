#pragma once
// The pictures of the main window's tool-bar commands, drawn here as simple
// white line icons (the buttons tint them) and pooled under the image names
// the commands ask for. An image file of the same name in the application's
// package takes precedence. Main thread (the drawing itself may run on a worker).
#include <string>
#include <vector>

namespace tarvo {

class TuBitMap;
class TuImagePool;

// Side of a tool-bar icon in pixels.
inline constexpr int32_t MainIconSize = 34;

// Pools every tool-bar icon the package does not provide; returns how many
// were drawn.
int32_t AddMainFormIcons(TuImagePool& APool);
// The same for the current pool (ImagePool()), drawn on a worker while the
// start goes on: the pool takes each icon the first time it is asked for that
// name (drawn then on the main thread when the worker has not come to it),
// and the rest when it is replaced. Drawn here at once when no worker can be
// started.
void AddMainFormIconsLater();
// The image names drawn by AddMainFormIcons.
const std::vector<std::string>& MainFormIconNames();
// The drawing of one of them (the caller owns it); null for another name.
TuBitMap* DrawMainFormIcon(const std::string& AName);

} // namespace tarvo

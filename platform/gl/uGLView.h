#pragma once
// TGLView: a control of the tree whose picture OpenGL draws. At every paint
// the view renders OnRender into an offscreen framebuffer of its size in
// device pixels and paints the result upright through the canvas. Without a
// GL context it paints black.
// Main thread only, like every node.
#include <functional>
#include <memory>

#include "platform/ui/uUiControl.h"

namespace tarvo {

class TGLContext;

class TGLView : public TControl {
  public:
    TGLView();
    ~TGLView() override;

    // Runs inside the paint with the context current and the framebuffer bound:
    // APixelW x APixelH device pixels, AScale device pixels a logical point.
    std::function<void(TGLContext& AContext, int32_t APixelW, int32_t APixelH, float AScale)> OnRender;

    void Paint(TCanvas& Canvas) override;

    // A context of the view's own, made at its first paint (shader texts of
    // a view compile in it); the views' shared one otherwise.
    void SetOwnContext(bool AOwn);
    // The view's own context, nil before its first paint or without one.
    TGLContext* OwnContext() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

} // namespace tarvo

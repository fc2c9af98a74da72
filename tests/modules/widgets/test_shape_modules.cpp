// The shape and path modules on a shown control panel: the figures they
// draw, the polygon and path outlines, and the point-in-path test.
#include "modules/widgets/pgShape.h"
#include "tests/modules/widgets/ArrayEditorTestSupport.h"

namespace tarvo::testing {
namespace {

class ShapeModulesTest : public ArrayEditorTest {
  protected:
    template <class M> M* MakeShape(int32_t Num, float W, float H) {
        for (const TModuleKind& k : WidgetModuleKinds())
            if (k.Num == Num) {
                auto* m = static_cast<M*>(k.Create(Patch, 0, 0, -1, -1));
                auto* p = dynamic_cast<TuShapePanel*>(m->GetPanCtrl());
                EXPECT_NE(p, nullptr);
                p->SetLeft(50);
                p->SetTop(50);
                p->SetWidth(W);
                p->SetHeight(H);
                p->SetShowCaption(false);
                p->ChangeColor(0xFF2040C0);
                Serve(5);
                return m;
            }
        ADD_FAILURE() << Num;
        return nullptr;
    }
    // Whether the window pixel at the panel's point (X, Y) is the colour.
    bool Is(TuShapePanel* P, float X, float Y, TAlphaColor C) {
        const auto shot = Shot();
        return uitest::Near(C, uitest::At(*shot, int(P->GetLeft() + X), int(P->GetTop() + Y)), 12);
    }
    static constexpr TAlphaColor Blue = 0xFF2040C0;
};

TEST_F(ShapeModulesTest, FiguresFillTheirOutline) {
    auto* m = MakeShape<TpgPanel_Shape>(334, 100, 60);
    TuShapePanel* p = m->ShapePanel();
    ASSERT_EQ(p->ShapeType, stRectangle);
    EXPECT_TRUE(Is(p, 50, 30, Blue));
    EXPECT_TRUE(Is(p, 3, 3, Blue)); // the rectangle's corner
    p->SetShapeType(stOval);
    Serve(5);
    EXPECT_TRUE(Is(p, 50, 30, Blue));
    EXPECT_FALSE(Is(p, 3, 3, Blue));

    // A hexagon of 100 x 60 with border 2: vertices on the ellipse of radii
    // 49 and 29, the first at the right middle, clockwise.
    p->SetShapeType(stHexagon);
    Serve(5);
    EXPECT_TRUE(Is(p, 50, 30, Blue));
    EXPECT_FALSE(Is(p, 20, 2, Blue)); // above the top edge
    auto* v = dynamic_cast<TuShapePanelVisual*>(p->ControlVisual());
    ASSERT_NE(v, nullptr);
    const auto& ops = v->PolygonPath.Ops();
    ASSERT_EQ(ops.size(), 7u);
    EXPECT_EQ(ops[0].P1.X, 50 + 49);
    EXPECT_EQ(ops[0].P1.Y, 30);
    EXPECT_EQ(ops[1].P1.Y, 30 + 25); // sin 60 x 29, below: clockwise on screen
    EXPECT_EQ(ops[6].P1.X, ops[0].P1.X);
    EXPECT_FALSE(p->needCalcPath);
    // Resizing rebuilds the outline; moving does not.
    p->SetLeft(60);
    EXPECT_FALSE(p->needCalcPath);
    p->SetWidth(80);
    EXPECT_TRUE(p->needCalcPath);
    Serve(5);
    Shot();
    EXPECT_EQ(v->PolygonPath.Ops()[0].P1.X, 40 + 39);

    // An empty triangle: its outline only, the caption in a contrasting colour.
    p->SetShapeType(stTriangle);
    p->SetLayoutType(2);
    Serve(5);
    EXPECT_TRUE(p->GetShowBorder());
    EXPECT_EQ(p->GetCaptionFontColor(), ContrastFontColor(VeryDarkColor(Blue)));
    EXPECT_FALSE(Is(p, 30, 30, Blue)); // inside: not filled
    EXPECT_TRUE(Is(p, 77, 30, Blue));  // by the vertex on the right
    // Lock and unlock from the patch.
    Press(m, "lock");
    Serve(5);
    EXPECT_TRUE(p->GetLocked());
    Press(m, "unlock");
    Serve(5);
    EXPECT_FALSE(p->GetLocked());
}

TEST_F(ShapeModulesTest, PathsOpenClosedAndSmooth) {
    auto* m = MakeShape<TpgPanel_Path>(335, 100, 100);
    TuPathPanel* p = m->PathPanel();
    ASSERT_NE(p->PX, nullptr);
    EXPECT_EQ(p->PX->Flen, 5);
    Wire(m, "points x", {{0.1f, 0.9f, 0.5f}});
    Wire(m, "points y", {{0.1f, 0.1f, 0.9f, 0.5f, 0.5f}}); // only three points are used
    Serve(5);
    EXPECT_TRUE(Is(p, 50, 30, Blue));
    auto* v = dynamic_cast<TuPathPanelVisual*>(p->ControlVisual());
    ASSERT_NE(v, nullptr);
    auto kinds = [&] {
        std::string k;
        for (const TPathData::Op& o : v->Path.Ops())
            k += o.Kind;
        return k;
    };
    EXPECT_EQ(kinds(), "MLLZ");
    EXPECT_FLOAT_EQ(v->Path.Ops()[1].P1.X, 2 + 0.9f * 96);
    p->PathType = stOpenedPath;
    Shot();
    EXPECT_EQ(kinds(), "MLL");
    Wire(m, "smooth curves", {1});
    Serve(5);
    Shot();
    EXPECT_EQ(kinds(), "MQQQ"); // closed through the midpoints, whatever the type
    EXPECT_FLOAT_EQ(v->Path.Ops()[0].P1.X, v->Path.Ops()[3].P2.X);
    Wire(m, "points x", E(std::vector<float>{}));
    Serve(5);
    Shot();
    EXPECT_TRUE(v->Path.IsEmpty());
}

TEST_F(ShapeModulesTest, APointInsideOrOutsideThePath) {
    auto* m = MakeShape<TpgPanel_Path>(335, 100, 100);
    Wire(m, "points x", {{0.1f, 0.9f, 0.9f, 0.1f}});
    Wire(m, "points y", {{0.1f, 0.1f, 0.9f, 0.9f}});
    struct Case {
        float X, Y, Out;
    };
    TuFader* out = m->PointInPath;
    for (const Case& c : std::vector<Case>{{0.5f, 0.5f, 1}, {0.95f, 0.5f, 0}, {0.2f, 0.85f, 1}}) {
        out->SetValue(c.Out, false);
        Wire(m, "point Y", {c.Y});
        Serve(5);
        Wire(m, "point X", {c.X});
        EXPECT_FLOAT_EQ(out->EVT->GetValue(), c.Out) << c.X << "," << c.Y;
    }
    // A negative coordinate leaves the outlet as it was.
    out->SetValue(1, false);
    Wire(m, "point X", {-1});
    EXPECT_FLOAT_EQ(out->EVT->GetValue(), 1);

    // "parent": a panel at 100 px, half as wide as its 400 px parent.
    TuPathPanel* p = m->PathPanel();
    p->SetLeft(100);
    p->SetTop(0);
    p->SetWidth(200);
    p->SetHeight(300);
    ASSERT_EQ(p->Parent(), Panel);
    Wire(m, "calc mode", {1});
    Wire(m, "point Y", {0.5f});
    Serve(5);
    for (const Case& c :
         std::vector<Case>{{0.5f, 0.5f, 1}, {0.26f, 0.5f, 0}, {0.74f, 0.5f, 0}, {0.35f, 0.5f, 1}}) {
        Wire(m, "point X", {c.X});
        EXPECT_FLOAT_EQ(out->EVT->GetValue(), c.Out) << c.X;
    }
}

} // namespace
} // namespace tarvo::testing

#pragma once
// The mapping modules that warp the frame through a grid of control points:
// "Mapping Projection" (a projective transform per cell), "Mapping Perpective"
// (the same with one cell) and "Mapping Grid" (a bilinear patch per cell).
// The source frame is cut into nbLines x nbColumns equal cells; each is drawn
// into the quadrilateral its four moved points span in the output. All the
// geometry is solved into per-pixel tables once per change, off the video
// thread; a frame is then one table look-up per pixel.
//
// Threads: ProcessVideo on the module's worker under its JobThreadLocker; the
// table rebuild on a thread the module owns (stopped and joined before the
// module goes), which swaps the new tables in under TablesLock (the module's
// own: the job half and its locks may already be gone when it ends); the cell
// transforms on the "real time other" queue; the points from the user
// interface and the arrays. GeometryLock guards the points and the cell
// transforms: the rebuild takes a copy of them under it.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/uPointTypes.h"
#include "modules/video/pgVideo.h"

namespace tarvo {

class TuSwitch;
class TuVideoMappingGridPanel;

inline constexpr int32_t MappingGridMax = 16;
inline constexpr intptr_t idMappingArrays = 3815;
inline constexpr intptr_t idMappingGridSize = 3816;
inline constexpr intptr_t idMappingCalcCells = 0xFABD0B1;

// One output pixel of the bilinear table: the four source pixels and their
// weights (summing to 65025); A = -1 (and all others) for a pixel no cell covers.
struct TDataBiLinear {
    int32_t A, B, C, D, xy, x1y, xy1, x1y1;
};
using TDataProjBiLinear = TDataBiLinear;
using TDataAffBiLinear = TDataBiLinear;

// The live form of a record, a quarter of its size (frames read the whole
// table: its size is what a frame costs): the first source pixel, the two
// 8-bit fractions the weights come from, and the steps to the right and down
// (0 on the last column or row). Same weights, same results.
struct TBiLinearPacked {
    int32_t A;
    uint8_t S, U, Right, Down; // Down: PackedDown and PackedCovered flags
};
inline constexpr uint8_t PackedDown = 1, PackedCovered = 2;
static_assert(sizeof(TBiLinearPacked) == 8);

// The record for the exact source position (sx, sy) truncated to (X, Y).
TDataBiLinear MakeBiLinear(int32_t X, int32_t Y, double fx, double fy, int32_t W, int32_t H);
// The packed form of ARecord (A = -1: not covered).
TBiLinearPacked PackBiLinear(const TDataBiLinear& ARecord);
// The kernels over output pixels [ABegin, AEnd) of a frame AW wide.
void MapNearest(const TuPixel* ASrc, TuPixel* ADest, const int32_t* ATable, size_t ABegin, size_t AEnd);
void MapBiLinear(const TuPixel* ASrc, TuPixel* ADest, const TBiLinearPacked* ATable, int32_t AW,
                 size_t ABegin, size_t AEnd);
// AProc(s) for s in 0 .. ASlices - 1 on the family's small pool of threads
// (the caller runs slice 0), returning when all are done.
void RunMappingSlices(int32_t ASlices, const std::function<void(int32_t)>& AProc);

// A 3 x 3 projective matrix in doubles, row-vector convention ([u, v, 1] x M):
// the per-pixel solve of a whole frame needs more than single precision.
struct TCellMatrix {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // False (and AOut untouched) for a singular or non-finite matrix.
    bool Inverse(TCellMatrix& AOut) const;
};

using TGridPoints = std::array<std::array<TPointF, MappingGridMax + 1>, MappingGridMax + 1>;

class TpgVideo_Mapping_Grid_Base : public TpgVideo_Base {
  public:
    using TpgVideo_Base::TpgVideo_Base;
    ~TpgVideo_Mapping_Grid_Base() override;
    void onQuery() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void ProcessVideo() override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) override;
    void LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime, int32_t AScope,
                    int32_t AShape) override;

    // The transform of one cell from its four points (under GeometryLock).
    virtual void calcCellMatrix(int32_t /*line*/, int32_t /*column*/) {}
    // Starts the rebuild of the tables on the module's rebuild thread.
    void startPreCalculateMatrix(int32_t lines, int32_t columns, int32_t width, int32_t height);
    // Fills the work tables for the output pixels one cell covers (rebuild thread).
    virtual void preCalculateCell(int32_t /*lines*/, int32_t /*columns*/, int32_t /*line*/,
                                  int32_t /*column*/, int32_t /*width*/, int32_t /*height*/) {}

    void doReset() override;
    TPointF getPixelIncrement() const;
    void gridChanged();
    void pointsToArrays();
    void arraysToPoints();
    void calcAllCellMatrices();
    void drawGridOnFrame(TuFrame* AFrame);
    int32_t Lines() const;
    int32_t Columns() const;
    // A copy of the points, and one point set from the panel (then gridChanged).
    TGridPoints Points() const;
    void SetPoint(int32_t ALine, int32_t AColumn, TPointF AValue);
    TuVideoMappingGridPanel* GridPanel() const;
    // Waits for a running rebuild (tests and destruction).
    void WaitForRebuild();
    // Asks the rebuild to stop and joins it; every concrete module's destructor
    // calls it before its own fields go.
    void StopRebuild();

    TuFader *ArrayX = nullptr, *ArrayY = nullptr;
    TuSwitch *hiQuality = nullptr, *DrawGrid = nullptr;
    int32_t nbLinesMax = 4, nbColumnsMax = 4;
    std::atomic<int64_t> CalculatedMatrixSize{0};
    std::atomic<int32_t> CalculatedMatrixW{0}, CalculatedMatrixH{0};
    std::atomic<bool> processingPreCalculateMatrix{false};
    std::atomic<bool> needPreCaclulateMatrix{false};
    std::atomic<float> VideoSizeX{0}, VideoSizeY{0};
    TuFader *nbColumns = nullptr, *nbLines = nullptr;
    // The tables: work ones filled by the rebuild, live ones read by the frames.
    std::vector<int32_t> NearestTmp, Nearest;
    std::vector<TDataBiLinear> BiLinearTmp;
    std::vector<TBiLinearPacked> BiLinear;
    int32_t LiveW = 0, LiveH = 0; // the size the live tables are for
    // Held by a frame while it reads the live tables, by the rebuild while it swaps them.
    std::mutex TablesLock;
    // Slices of the last frame (tests).
    std::atomic<int32_t> LastSlices{0};

  protected:
    void ForgetControl(const TuFader* AControl) override;
    // Copies what preCalculateCell reads, under GeometryLock, at the start of a rebuild.
    virtual void snapshotGeometry() {}
    bool RebuildStopping() const { return FStopRebuild.load(std::memory_order_relaxed); }

    mutable std::mutex GeometryLock;
    TGridPoints points{};
    TGridPoints rebuildPoints{}; // the rebuild thread's copy

  private:
    void Rebuild(int32_t lines, int32_t columns, int32_t width, int32_t height);
    std::thread FRebuild;
    std::atomic<bool> FStopRebuild{false};
};

class TpgVideo_Mapping_Grid_Projection : public TpgVideo_Mapping_Grid_Base {
  public:
    using TpgVideo_Mapping_Grid_Base::TpgVideo_Mapping_Grid_Base;
    ~TpgVideo_Mapping_Grid_Projection() override;
    void CreateControls() override;
    void calcCellMatrix(int32_t line, int32_t column) override;
    void preCalculateCell(int32_t lines, int32_t columns, int32_t line, int32_t column, int32_t width,
                          int32_t height) override;

    // Per cell: bounding box, projective transform of the unit square onto the
    // cell and its inverse; a degenerate cell has no transform (maps nothing).
    std::array<std::array<TRectF, MappingGridMax>, MappingGridMax> CalcRect{};
    std::array<std::array<TCellMatrix, MappingGridMax>, MappingGridMax> MatrixInv{}, Matrix{};
    std::array<std::array<bool, MappingGridMax>, MappingGridMax> CellValid{};

  protected:
    void snapshotGeometry() override;

  private:
    std::array<std::array<TRectF, MappingGridMax>, MappingGridMax> rebuildRect{};
    std::array<std::array<TCellMatrix, MappingGridMax>, MappingGridMax> rebuildInv{};
    std::array<std::array<bool, MappingGridMax>, MappingGridMax> rebuildValid{};
};

class TpgVideo_Mapping_Perspective : public TpgVideo_Mapping_Grid_Projection {
  public:
    using TpgVideo_Mapping_Grid_Projection::TpgVideo_Mapping_Grid_Projection;
    ~TpgVideo_Mapping_Perspective() override;
    void onQuery() override {}
    void CreateControls() override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
};

class TpgVideo_Mapping_Grid : public TpgVideo_Mapping_Grid_Base {
  public:
    using TpgVideo_Mapping_Grid_Base::TpgVideo_Mapping_Grid_Base;
    ~TpgVideo_Mapping_Grid() override;
    void CreateControls() override;
    void preCalculateCell(int32_t lines, int32_t columns, int32_t line, int32_t column, int32_t width,
                          int32_t height) override;
};

// Even-odd crossing test of (px, py) against the quadrilateral q[0..3].
bool pointInQuad(const TPointF (&q)[4], float px, float py);

} // namespace tarvo

// A new user's first minutes: the start page, a new workspace with its one
// rack, and the rack's patch opened in the patch editor by a double click.
#include "tests/journeys/JourneyPlaces.h"
#include "tests/journeys/JourneySteps.h"

namespace tarvo::journey {
namespace {

class JourneyFirstWorkspace : public TPersonJourney {};

TEST_F(JourneyFirstWorkspace, StartPageToANewWorkspaceToThePatchEditor) {
    const TShot start = StartOnTheStartPage();
    ASSERT_FALSE(HasFatalFailure());
    const TShot workspace = NewWorkspace(start);
    ASSERT_FALSE(HasFailure());
    OpenPatchEditor(workspace, Places::FirstRackPatch);
}

} // namespace
} // namespace tarvo::journey

#pragma once
// The control message and its identifiers. Every report of a control to its
// owner, and every piece of work a control posts to itself, is the message
// MsgControl: WParam says what happened (the control's CallBackID for value
// reports and interaction codes, an identifier from 0xFABD000 upward for
// commands and deferred work), LParam carries the detail.
#include <cstdint>

#include "core/services/uMessages.h"

namespace tarvo {

inline constexpr intptr_t MsgControl = 0xFAB679;

// Interaction codes: LParam of Notify (and of the reports the visual sends).
enum TNotifyCode : intptr_t {
    ncMouseDown = 1,    // left button pressed on the control
    ncDblClick = 2,     // double click
    ncRename = 3,       // rename request of the visual (WParam = CallBackID)
    ncMouseUp = 4,      // left button released
    ncMouseMove = 5,    // moved over the control, only with ReportMouseMove
    ncMoved = 8,        // moved or resized by the user
    ncCollide = 9,      // collisions switched on
    ncLockChanged = 10, // lock state changed on a resizable control
    ncRecordedValue = 11,
    ncRightDown = 12,
    ncWheelUp = 13,
    ncWheelDown = 14,
    ncWheelStill = 15 // the wheel has been still for 100 ms
};

// WParam identifiers a control answers in its own CallBack (LParam 0 unless
// noted), and those it sends to owners, panels and patches.
enum TControlMessageId : intptr_t {
    idHideInfoLine = 0xFABD001,
    idShowCancelFade = 0xFABD004, // the info line offers to cancel the running fades
    idSetVisible = 0xFABD00B,     // LParam 1 shows, anything else hides
    idAlsoVisibleInIBChanged = 0xFABD00F,
    idPaint = 0xFABD010, // the merged repaint request, to CallBackPaint
    idUpdateCluster = 0xFABD01D,
    idShowPatch = 0xFABD022,
    idFindInPatch = 0xFABD028,
    idEditCaption = 0xFABD02A,
    idRandomize = 0xFABD02B,
    idEditCommands = 0xFABD02C, // any LParam; 1 forces a re-edit
    idReset = 0xFABD02D,
    idArmMIDILearn = 0xFABD02F,
    idArmKeyLearn = 0xFABD030,
    idArmOscLearn = 0xFABD031,
    idRecreateAllID = 0xFABD033,
    idClearAllLearn = 0xFABD034,
    idClearRecord = 0xFABD035,
    idSetAutoRecOnClick = 0xFABD036,
    idClearBindBusLearn = 0xFABD037,
    idClearBindControlLearn = 0xFABD038,
    idClearBindLearns = 0xFABD039,
    idRefreshSnapshotFile = 0xFABD03E,
    idCaptionFontIndexChanged = 0xFABD03F,
    idAfterRemoteLoad = 0xFABD041,
    idApplyGeometry = 0xFABD044, // rotation, position and size to the visual
    idHiliteEnd = 0xFABD06B,
    idPanelReorderChildren = 0xFABD06C, // to the owner panel, 100 ms after a child is shown
    idScreenShot = 0xFABD06D,
    idCopyControlSize = 0xFABD06E,
    idPasteControlSize = 0xFABD06F,
    idCopyControlDesign = 0xFABD070,
    idPasteControlDesign = 0xFABD071,
    idCopyControlColor = 0xFABD072,
    idPasteControlColor = 0xFABD073,
    idEditSettings = 0xFABD074,
    idEditSettingsRemote = 0xFABD075,
    idEditSettingsProperties = 0xFABD076,
    idEditSettingsCurves = 0xFABD077,
    idEditSettingsSize = 0xFABD078,
    idEditSettingsRecreate = 0xFABD079,
    idZoomIn = 0xFABD07A,
    idZoomOut = 0xFABD07B,
    idEditSettingsDesign = 0xFABD07D,
    idShowInfo = 0xFABD086,
    idKeyDown = 0xFABD092, // LParam: the normalised key
    idKeyUp = 0xFABD093,
    idEnabledChanged = 0xFABD094, // to the owner's callback
    idUpdateVCA = 0xFABD09D,
    idApplyGlobalColor = 0xFABD09F,
    idShowDragHint = 0xFABD0A1,
    idApplyPosition = 0xFABD0A4,  // ApplyPosition on the main thread
    idPatchDataOnly = 0xFABD0A5,  // to the patch: one data-only pass
    idRebuildObjects = 0xFABD0A8, // object-address dictionary of the main workspace
    idForceRealign = 0xFABD0AB,
    idReplayDrop = 0xFABD0B6,
    idBringToFront = 0xFABD0B8,
    idApplyPositionNow = 0xFABD0BB // move the visual to the stored position
};

} // namespace tarvo

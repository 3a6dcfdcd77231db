#pragma once

#include "shared/ByteSet.h"

// The tool programs built into the executable (our own programs, built from
// src/payloads). Each function returns a ByteSet referring in place to a
// constant block, valid for the whole process.
namespace melvaro::res {

const ByteSet& LocalMusicPlayer(); // written as "SorvanePlayer.exe"
const ByteSet& ScreenshotTool1();  // written as "SnapShot.exe"
const ByteSet& CaptureModule();    // written as "CameraDll.dll", exports CameraSubArea
const ByteSet& ScreenshotTool2();  // written as "SnapShot2.exe"

} // namespace melvaro::res

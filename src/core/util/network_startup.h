// The process-wide network library start-up, done once before any worker runs.
#pragma once

namespace tavrel {

// False when the library cannot start; the program then shows
// "Windows 套接字初始化失败。" and ends.
bool StartNetworkLibrary();

inline constexpr const char* kNetworkStartupFailedText = "Windows 套接字初始化失败。";

}  // namespace tavrel

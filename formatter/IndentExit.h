#pragma once

// indent's exit status: 0 when every file parsed cleanly; IndentWarningStatus when one did not, its text
// written all the same; anything else a failure.
constexpr int IndentWarningStatus = 2;
inline bool indentExitedWell(int exitCode)
{
    return exitCode == 0 || exitCode == IndentWarningStatus;
}

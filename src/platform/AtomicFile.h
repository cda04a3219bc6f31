// Saving a whole file so that a failure never destroys the old one.
#pragma once

#include <string>

// Writes Bytes to a temporary file beside FileName, flushes it to the disk and
// renames it over FileName; on failure removes the temporary file and raises
// Exception "Unable to write to <FileName>".
void SaveFileAtomically(const std::string& FileName, const std::string& Bytes);

#pragma once

#include <QString>

// The till's own folders and files (the database, the preferences) are for the signed-in system
// user alone: every sale is in them. Folders it makes are 0700 and files 0600, and an install
// made before this rule is tightened the next time it starts. On Windows the per-user profile's
// own access rules already keep other users out, so nothing is changed there.
namespace private_files {

// Makes the folder and any missing parents, each new one private; an existing folder is made
// private too (its parents are left as they are). False when it cannot be made.
bool makeFolder(const QString &path);

// Makes the file, empty, when it is missing; a new or existing file is made private. False when
// it cannot be made.
bool makeFile(const QString &path);

} // namespace private_files

#pragma once

class FileList;

// Renames every listed file to the name its header gives it now, from the top row down.
// Rows whose file was dealt with leave the list; rows whose new name was taken or whose
// rename failed stay, each reported in its own message.
void RenameListedFiles(FileList &list);

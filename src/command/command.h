// The command runner: templates, the line editor, running and extracting.
#pragma once

#include <cstddef>

void loadCommandTable();
// Loads the templates the first time something needs them: ZEK.CFG is looked
// for only then.
void ensureCommandTable();
void resetCommandTable();   // frees the templates (resetState calls it)

void showEditPrompt();
int editLine(char* editBuffer, int cursorAtStart);

void runCommand(const char* command);
void executeInDir(const char* line);
// The length of the disk file's name in the first component of the chosen
// entry (`length` bytes up to its '>'): as the search found it, a trailing
// blank included, or without the filling blanks when that is not known.
size_t fileNameLength(const char* component, size_t length);

void extractForCommand(const char* line);
void resetExtract();   // the chain being extracted, back to none (resetState calls it)
void extractNested(const char* line, const char* archiveName);
void showWorkDir();

void drawTemplateScreen();
void editTemplates();

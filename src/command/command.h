// The command runner: templates, the line editor, running and extracting.
#pragma once

void loadCommandTable();
// Loads the templates the first time something needs them: ZEK.CFG is looked
// for only then.
void ensureCommandTable();

void showEditPrompt();
int editLine(char* editBuffer, int cursorAtStart);

void runCommand(const char* command);
void executeInDir(const char* line);

void extractForCommand(const char* line);
void extractNested(const char* line, const char* archiveName);
void showWorkDir();

void drawTemplateScreen();
void editTemplates();

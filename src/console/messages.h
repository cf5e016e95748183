// Every text the program shows. The literals are kept readable in
// messages.cpp, which is compiled to CP932.
#pragma once

extern const char MSG_TITLE[];
extern const char MSG_RULE_CHAR[];
extern const char* const MSG_HELP_LINES[];   // rows 2 to 23 of the usage screen, nullptr-ended
extern const char MSG_TMP_IS[];              // format, with the value of TMP
extern const char MSG_TMP_UNSET[];
extern const char* const MSG_TMP_LINES[];    // the four lines, nullptr-ended

extern const char MSG_ASK_CONTINUE[];
extern const char MSG_ASK_QUIT_OR_CHANGE[];
extern const char MSG_CONFIRM_QUIT[];
extern const char MSG_CONFIRM_QUIT_BAR[];
extern const char MSG_PRESS_ANY_KEY[];
extern const char MSG_SEARCHING[];

extern const char MSG_NOT_FOUND[];           // "%s：存在しません\r\n"
extern const char MSG_NOT_A_DIRECTORY[];     // "%s：ディレクトリではありません\r\n"
extern const char MSG_LABEL_PATH[];
extern const char MSG_LABEL_FILE[];
extern const char* const MSG_CONDITION_LABELS[6];
extern const char MSG_PATTERN_HEADING[];
extern const char MSG_INSIDE_ARCHIVE[];
extern const char MSG_NO_EXT_MARK[];         // "(･)"
extern const char MSG_LABEL_CONTAINS[];      // the status screen's row of texts
extern const char MSG_OPEN_QUOTE[];          // around each of them
extern const char MSG_CLOSE_QUOTE[];
extern const char MSG_CONTAINS_EMPTY[];
extern const char MSG_CONTAINS_TOO_LONG[];
extern const char MSG_CONTAINS_TOO_MANY[];
extern const char MSG_CONTAINS_WITH_READ[];
extern const char MSG_START[];
extern const char MSG_TEMP_FAILED_1[];
extern const char MSG_TEMP_FAILED_2[];
extern const char MSG_TEMP_FAILED_DIR[];     // format: the work directory's host path
extern const char MSG_RESULT_WRITE_FAILED[]; // format: the result file
extern const char MSG_NO_ROOM[];             // format: the archive

extern const char MSG_STORE_FULL[];
extern const char MSG_EXTRACT_FAILED[];      // format: archive, member
extern const char MSG_UNREADABLE[];          // format: the container, the archiver's reason
extern const char MSG_NOT_A_CONTAINER[];     // format: the file named like a container
extern const char MSG_UNSAFE_NAME[];         // format: the name left out
extern const char MSG_CONTROL_ENTRY[];       // format: the same, for an entry with a control byte
extern const char MSG_UNSAFE_ENTRY[];        // format: the directory and the entry left out

extern const char MSG_FILTER_PROMPT[];       // the filter line's first row
extern const char MSG_FILTER_LABEL[];        // in front of the filter kept
extern const char MSG_FILTER_COUNT[];        // format: entries the filter leaves

extern const char MSG_CHANGE_DIR[];
extern const char MSG_EDIT_PROMPT[];
extern const char MSG_TEMPLATE_NOTICE[];
extern const char MSG_PROMPT_SETTING[];      // "PROMPT=ZEK･$p$g$e[37m"
extern const char MSG_LINE_TOO_LONG[];       // a command line the editor cannot hold
extern const char MSG_QUOTED_PLACEHOLDER[];  // a name the template's quotes cannot hold
extern const char MSG_UNSAFE_CHOICE[];       // an entry whose names are not plain file names

extern const char MSG_VERSION[];             // the --version line
// --cat and --extract
extern const char MSG_HELP_MEMBERS[];
extern const char MSG_MEMBER_USAGE[];
extern const char MSG_MEMBER_BAD_ENTRY[];    // the entry as given
extern const char MSG_MEMBER_NO_SOURCE[];    // the entry as given
extern const char MSG_MEMBER_NO_TARGET[];    // the directory as given
extern const char MSG_MEMBER_EXISTS[];       // the directory, the name
extern const char MSG_MEMBER_WRITE_FAILED[]; // the directory
extern const char MSG_MEMBER_OUTPUT_FAILED[];
extern const char MSG_MEMBER_NO_WORK_AREA[]; // the TMP directory

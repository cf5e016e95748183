// Compiled with -fexec-charset=CP932: the program's texts are Shift-JIS.
#include "console/messages.h"

// Defines the byte strings that other code prints as they stand, uses as formats, or puts into the
// environment. A format's %s and %d must keep the number, types and order of the arguments its
// callers pass. Tables of lines either end in nullptr or have a fixed size. In CP932 a kanji takes
// two bytes and two screen columns, so rewording a prompt can break a width its caller counts on.
const char MSG_TITLE[] =
    "<<<<<<  ZEK Version 1.02 ZEK-Finder ファイル検索工具（要 LHA Ver.2.13） >>>>>>\r\n";
// drawRule prints this once per column, so it must stay one column wide: RULE_WIDTH gives 79 of
// them.
const char MSG_RULE_CHAR[] = "=";

// showHelp stops at nullptr, not at the empty string. The last blank has no line end, which keeps
// the cursor on its row instead of scrolling.
const char* const MSG_HELP_LINES[] = {
    "        ZEK for POSIX hosts: a file finder for LZH archives and PC-98/DOS disks\r\n",
    "==============================使用方法・制限事項===============================\r\n",
    "\r\n",
    "             ZEK [/BLNSWR] [drv[path]]|[R.file] [LZH/]file[.ext]     []:option\r\n",
    "\r\n",
    "   [/BLNSWR]：B：入力要求時にアラームを鳴らす\r\n",
    "              W：検索結果をテンポラリの 'ZEK.DAT' に追加モードで書き込む\r\n",
    "              R：[R.file] ('W' により作成したファイル)から検索\r\n",
    "              L：*.LZH 内も検索\r\n",
    "              N：多重 *.LZH 内も検索\r\n",
    "              S：サブディレクトリも検索\r\n",
    "\r\n",
    " [drv[path]]：検索DRIVE(+PATH)(複数可)   例 A: A:\\ A:,B:\\,C:\\DOS (無：カレント)\r\n",
    "   |[R.file]：/..R 時に読み込むファイル名(カレント・パスの通ったディレクトリ)\r\n",
    "\r\n",
    "  [/]file[.]：LZH/：検索 LZH の指定      例 A*/ A*.LZH 中の file[.ext] を検索\r\n",
    "              file：ファイル名(複数可)   例 A*,AB?,･･･,READ*       ','で区切る\r\n",
    "              .ext：拡張子名(複数可)     例 .TXT.?ST.DOC.ME.       '.'で区切る\r\n",
    "                                                           L：拡張子無しの指定\r\n",
    " [ESC]キーで一時停止(終了)。[STOP]キーは､テンポラリにゴミが残る場合があります。\r\n",
 " --contains TEXT：内容に TEXT を含むものだけ(SJIS･UTF-8､大小文字無視､複数可)\r\n",
    "",
    " ",
    nullptr,
};

const char MSG_TMP_IS[] = "\r\n現在の環境変数 TMP は 'TMP=%s' です\r\n";
const char MSG_TMP_UNSET[] = "\n現在の環境変数 TMP は設定がありません\r\n";
// explainTmp prints up to the nullptr, so lines can be added before it without changing a count.
const char* const MSG_TMP_LINES[] = {
    "環境変数'TMP'にﾄﾞﾗｲﾌﾞ名から存在する作業領域を設定(例 SET TMP=A:\\TMP)して下さい\r\n",
    "悪例 TMP=A: ,TMP = A:\\TMP,TMP=A:\\TMP\\ など、' ','\\'に注意して下さい\r\n",
    "           *    * *                 *  ････････････････ 注意\r\n",
    "良例 TMP=A:\\,TMP=A:\\TMP  ,TMP=A:\\TMP  悪例を訂正するとこのようになります\r\n",
    nullptr,
};

// Must fill exactly 24 columns, because askContinue blanks BAR_WIDTH of them afterwards: 10 for
// the first choice, 2 blanks, 12 for the second.
const char MSG_ASK_CONTINUE[] = "[ESC]:中止  [OTHER]:続行";
// Erased by the same fixed width of 24 columns in askQuitOrChange.
const char MSG_ASK_QUIT_OR_CHANGE[] = "[ESC]:終了  [OTHER]:変更";
// The line end puts the key bar on the second row of the two-row window openPromptLine opens.
const char MSG_CONFIRM_QUIT[] = "終了しますか？\r\n";
const char MSG_CONFIRM_QUIT_BAR[] = "[OTHER]:中止  [RET]:終了";
const char MSG_PRESS_ANY_KEY[] = "何かキーを押してください";
const char MSG_SEARCHING[] = " 検索中...";

const char MSG_NOT_FOUND[] = "%s：存在しません\r\n";
const char MSG_NOT_A_DIRECTORY[] = "%s：ディレクトリではありません\r\n";
const char MSG_LABEL_PATH[] = " PATH：";
const char MSG_LABEL_FILE[] = " FILE：";
// No nullptr ends this table, so a loop over it has to stop after six.
const char* const MSG_CONDITION_LABELS[6] = {
    " 条件：Beep:", "   Subdir:", "   Lzh:", "   Nlzh:", "   Write:", "   Read:",
};
const char MSG_PATTERN_HEADING[] = "     ：FILE(s)   <- ＊ ->    EXT(s)      ";
const char MSG_INSIDE_ARCHIVE[] = " 内検索";
const char MSG_NO_EXT_MARK[] = "(･)";
const char MSG_LABEL_CONTAINS[] = " 内容：";
const char MSG_OPEN_QUOTE[] = "「";
const char MSG_CLOSE_QUOTE[] = "」";
const char MSG_CONTAINS_EMPTY[] = "--contains：空でない文字列を指定してください\r\n";
// The 255 is part of the text, so a changed limit has to be changed here by hand.
const char MSG_CONTAINS_TOO_LONG[] = "--contains：文字列は 255 バイトまでです\r\n";
const char MSG_CONTAINS_TOO_MANY[] = "--contains：指定できるのは 16 個までです\r\n";
const char MSG_CONTAINS_WITH_READ[] = "--contains は /R と併用できません\r\n";
const char MSG_START[] = "開始しますか？\r\n";
const char MSG_TEMP_FAILED_1[] = "\r\nファイル・ディレクトリの作成・削除で異常終了しました。\r\n";
const char MSG_TEMP_FAILED_2[] = "テンポラリを確認してください。\r\n";
const char MSG_TEMP_FAILED_DIR[] = "作業ディレクトリ：%s\r\n";
const char MSG_RESULT_WRITE_FAILED[] = "\r\n%s に書き込めませんでした。\r\n";
const char MSG_NO_ROOM[] = "\r\nテンポラリに空きがありません : %s\r\n";

const char MSG_STORE_FULL[] = "以降のファイルは選択画面に表示されません\r\n";
const char MSG_EXTRACT_FAILED[] = "\r\n解凍できませんでした : %s -> %s\r\n";
const char MSG_UNREADABLE[] = "\r\n読めませんでした : %s (%s)\r\n";
const char MSG_NOT_A_CONTAINER[] = "\r\n書庫ではありません : %s\r\n";
const char MSG_UNSAFE_NAME[] = "\r\nファイル名として使えない名前のため除外しました : %s\r\n";
const char MSG_UNSAFE_ENTRY[] = "\r\nディレクトリの外を指すため除外しました : %s %s\r\n";
const char MSG_CONTROL_ENTRY[] = "\r\n制御文字を含むため除外しました : %s %s\r\n";

const char MSG_FILTER_PROMPT[] = "絞り込み（[ESC]：解除　[RET]：決定）";
const char MSG_FILTER_LABEL[] = " 絞込：";
const char MSG_FILTER_COUNT[] = " %d件 ";

const char MSG_CHANGE_DIR[] = "カレント変更終了？：";
const char MSG_EDIT_PROMPT[] = "編集してください（[ESC]：中止　[RET]：実行）\r\n";
// drawTemplateScreen saves the cursor position after this line end, draws the rule there and then
// returns to it.
const char MSG_TEMPLATE_NOTICE[] = "[A～Z]:編集　[OTHER]:戻る\r\n";
// dosPutEnv takes the whole NAME=value text. In DOS prompt codes $p is the current directory, $g
// is '>' and $e starts the ANSI colour sequence.
const char MSG_PROMPT_SETTING[] = "PROMPT=ZEK･$p$g$e[37m";
// Repeats EDIT_WIDTH in words: without its trailing blanks, a line of 79 bytes is offered and one
// of 80 is refused.
const char MSG_LINE_TOO_LONG[] = "コマンド行が７９バイトを超えるため実行できません\r\n";
const char MSG_QUOTED_PLACEHOLDER[] = "ZEK-FILENAME が引用符の中にあり、この名前は置けません（$ZEK_FILE を使用）\r\n";
// Shown before the placeholder is replaced, when a component up to the chosen level fails its name
// check.
const char MSG_UNSAFE_CHOICE[] = "ファイル名として使えない名前を含むため実行できません\r\n";

// The version number also stands in MSG_TITLE, so both change together.
const char MSG_VERSION[] = "zek 1.02 (POSIX host)\n";

// The row that --help adds under the usage screen (row 24, no line end).
const char MSG_HELP_MEMBERS[] = "  --cat ENTRY：標準出力へ  --extract ENTRY [DIR]：取り出し  ENTRY：パイプの1行";
// --cat and --extract, on standard error.
const char MSG_MEMBER_USAGE[] = "zek: usage: zek --cat ENTRY, zek --extract ENTRY [DIR] (ENTRY: a line of pipe mode)\r\n";
const char MSG_MEMBER_BAD_ENTRY[] = "zek: %s: not a file or a member as pipe mode names them\r\n";
const char MSG_MEMBER_NO_SOURCE[] = "zek: %s: no such file\r\n";
const char MSG_MEMBER_NO_TARGET[] = "zek: %s: no such directory\r\n";
// The directory comes before the name; a rewording that swaps them still compiles but misreports
// both.
const char MSG_MEMBER_EXISTS[] = "zek: %s: %s is there already; nothing was written\r\n";
const char MSG_MEMBER_WRITE_FAILED[] = "zek: %s: the copy could not be written\r\n";
const char MSG_MEMBER_OUTPUT_FAILED[] = "zek: standard output could not be written\r\n";
const char MSG_MEMBER_NO_WORK_AREA[] = "zek: no work directory could be made in %s\r\n";

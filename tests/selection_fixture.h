// In-process tests of the selection screen and the command editors: the result
// store and the command table filled directly, the core driven on the
// headless console.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "command/command.h"
#include "console/console.h"
#include "core/result_store.h"
#include "driver/driver.h"
#include "harness.h"
#include "platform/host/host.h"
#include "test_support.h"

class SelectionTest : public ZekHostTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ZekHostTest::SetUp());
        resetState();
        headlessStart(25, 3);
        for (int i = 0; i < TEMPLATE_COUNT; i++) setTemplate(i, std::string(1, char('A' + i)) + ":");
    }

    // An entry text from its components: all but the last filled to 13 columns.
    static std::string entry(const std::vector<std::string>& parts)
    {
        std::string text;
        for (size_t i = 0; i < parts.size(); i++) {
            std::string part = parts[i];
            if (i + 1 < parts.size() || parts.size() == 1)
                if (part.size() < 13) part.resize(13, ' ');
            if (i > 0) text += ">";
            text += part;
        }
        return text;
    }

    // Stores a result (CP932 texts); a null text leaves the slot empty.
    static void addResult(const char* text, const char* dir)
    {
        resultStore.entryText[resultStore.entryCount] = text ? strdup(text) : nullptr;
        resultStore.entryDir[resultStore.entryCount] = dir ? strdup(dir) : nullptr;
        resultStore.entryCount++;
        resultStore.haveResults = 1;
    }
    static void addResult(const std::string& text, const std::string& dir)
    {
        addResult(text.c_str(), dir.c_str());
    }

    static void setTemplate(int slot, const std::string& text)
    {
        free(CommandTable[slot]);
        CommandTable[slot] = strdup(text.c_str());
    }

    // Runs `body` with the key script; returns false when the script ran out
    // (the usual end of a test that never leaves).
    template <class F>
    static bool withKeys(const std::string& keys, F body)
    {
        headlessKeys(keys);
        try {
            body();
        } catch (const HeadlessScriptEnd&) {
            return false;
        }
        return true;
    }

    // The console runs in one of the PC-98 text modes the tests use.
    static bool pc98Screen()
    {
        ConTextInfo info;
        conTextInfo(&info);
        return info.mode == 0x50 || info.mode == 0x51;
    }

    // Attributes of columns from..to of a row, one letter each: N normal,
    // V value, H and P the highlight and prompt bars of the machine in use
    // (pc98Screen), ? anything else.
    static std::string attrs(int row, int from, int to)
    {
        std::string out;
        for (int c = from; c <= to; c++) {
            int a = headlessAttr(c, row);
            if (a == ATTR_NORMAL) out += 'N';
            else if (a == ATTR_VALUE) out += 'V';
            else if (a == (pc98Screen() ? ATTR_HIGHLIGHT_PC98 : ATTR_HIGHLIGHT_IBM)) out += 'H';
            else if (a == (pc98Screen() ? ATTR_PROMPT_PC98 : ATTR_PROMPT_IBM)) out += 'P';
            else out += '?';
        }
        return out;
    }
};

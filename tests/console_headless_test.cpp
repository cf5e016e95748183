// The headless console's key script, type-ahead and PC-98 programmable keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/console/headless.h"
#include "platform/platform.h"

namespace {

// Scripts key presses and reads them back through conGetKey, dosKeyReady and dosFlushKeys.
// Scripted keys stay hidden until a read asks for one, while type-ahead counts as waiting, either
// at once or when its text is on the screen, and a flush then drops it. PC-98 keys deliver the
// string that is set when the press is read. headlessStart comes first in each case because it
// gives a fresh state.
TEST(HeadlessKeys, ScriptedKeysArriveOnlyWhenTheProgramWaits)
{
    headlessStart(25, 3);
    headlessKeys("a");
    // The length must be given: the literal begins with a zero byte, which would otherwise end it
    // at once. 'H' is 72, the scan code read below.
    headlessKeys(std::string("\0H", 2));
    EXPECT_EQ(headlessKeysLeft(), 3);
    EXPECT_EQ(dosKeyReady(), 0);
    dosFlushKeys();                      // a prompt's discard does not eat what is typed later
    EXPECT_EQ(conGetKey(), 'a');
    EXPECT_EQ(dosKeyReady(), 0);
    EXPECT_EQ(conGetKey(), 0);
    EXPECT_EQ(dosKeyReady(), 1);         // the scan code waits with its prefix
    EXPECT_EQ(conGetKey(), 72);
    EXPECT_EQ(headlessKeysLeft(), 0);
}

TEST(HeadlessKeys, ADoubleByteCharacterIsOnePress)
{
    headlessStart(25, 3);
    headlessKeys("\x82\xa0z");
    EXPECT_EQ(conGetKey(), 0x82);
    // 0xA0 belongs to the press already begun, so it is ready; z is a press of its own and stays
    // hidden.
    EXPECT_EQ(dosKeyReady(), 1);
    EXPECT_EQ(conGetKey(), 0xA0);
    EXPECT_EQ(dosKeyReady(), 0);
    EXPECT_EQ(conGetKey(), 'z');
}

TEST(HeadlessKeys, ReadingPastTheScriptThrowsWithTheScreen)
{
    headlessStart(25, 3);
    conPuts("Waiting \x82\xa0");
    headlessKeys("x");
    EXPECT_EQ(conGetKey(), 'x');
    try {
        conGetKey();
        FAIL() << "no exception";
    } catch (const HeadlessScriptEnd& e) {
        EXPECT_EQ(e.screen.substr(0, e.screen.find('\n')), "Waiting あ");
    }
}

TEST(HeadlessKeys, TypeAheadBecomesReadyOnceItsTextIsShown)
{
    headlessStart(25, 3);
    headlessTypeAheadOnceShown("\x1b", "two");
    headlessTypeAheadOnceShown("x", "one");   // waits for the Esc
    headlessKeys("q");
    dosFlushKeys();                      // not typed yet: survives
    EXPECT_EQ(dosKeyReady(), 0);
    conPuts("one");
    // The text for x is up, but x was queued behind the Esc and may not overtake it.
    EXPECT_EQ(dosKeyReady(), 0);
    conPuts(" two");
    EXPECT_EQ(dosKeyReady(), 1);
    EXPECT_EQ(conGetKey(), 27);
    EXPECT_EQ(conGetKey(), 'x');
    EXPECT_EQ(conGetKey(), 'q');
}

TEST(HeadlessKeys, TypeAheadWaitingNowIsDiscardedByAFlush)
{
    headlessStart(25, 3);
    headlessTypeAhead("xy");
    headlessKeys("z");
    EXPECT_EQ(dosKeyReady(), 1);
    dosFlushKeys();
    EXPECT_EQ(dosKeyReady(), 0);
    EXPECT_EQ(conGetKey(), 'z');
}

// A wait takes type-ahead whose text is shown before the script; type-ahead
// still to come waits behind the script, and never comes at its end.
TEST(HeadlessKeys, AWaitTakesTypeAheadOnlyOnceItsTextIsShown)
{
    headlessStart(25, 3);
    headlessTypeAheadOnceShown("e", "shown");
    headlessKeys("kl");
    EXPECT_EQ(conGetKey(), 'k');
    conPuts("shown");
    EXPECT_EQ(conGetKey(), 'e');
    EXPECT_EQ(conGetKey(), 'l');

    headlessStart(25, 3);
    headlessTypeAheadOnceShown("e", "never");
    // With no script left and the text not shown, the wait must end in the exception instead of
    // handing out e.
    EXPECT_THROW(conGetKey(), HeadlessScriptEnd);
}

TEST(HeadlessPc98, ProgrammableKeysDeliverTheirCurrentString)
{
    headlessStart(25, 0x50);
    unsigned char before[6];
    pc98GetKeyDef(0x15, before);
    headlessPc98Key(0x15);
    headlessPc98Key(0x15);
    const unsigned char remap[6] = {0x01, 'I', 0, 0, 0, 0};
    pc98SetKeyDef(0x15, remap);          // the first press comes after this
    EXPECT_EQ(conGetKey(), 1);
    EXPECT_EQ(conGetKey(), 'I');
    pc98SetKeyDef(0x15, before);
    unsigned char now[6];
    headlessPc98KeyDef(0x15, now);
    EXPECT_EQ(memcmp(now, before, 6), 0);
    std::string expected;
    // A definition holds six bytes at most and ends early at a zero.
    for (int i = 0; i < 6 && before[i]; i++) expected += static_cast<char>(before[i]);
    // An empty default would let the loop below pass without reading a key.
    ASSERT_FALSE(expected.empty());
    for (char c : expected) EXPECT_EQ(conGetKey(), static_cast<unsigned char>(c));
    EXPECT_EQ(headlessKeyDefCalls(), 3);
    // One G for the read and one S for each set; headlessPc98KeyDef looked at the string without
    // being logged.
    EXPECT_EQ(headlessKeyDefLog(), "G15 S15 S15");
}

TEST(HeadlessPc98, EveryKeyHasADistinctDefaultAndStartResetsThem)
{
    headlessStart(25, 0x50);
    unsigned char defs[8][6];
    for (int k = 0; k < 8; k++) pc98GetKeyDef(0x15 + k, defs[k]);
    for (int a = 0; a < 8; a++) {
        EXPECT_NE(defs[a][0], 0) << a;
        for (int b = a + 1; b < 8; b++) EXPECT_NE(memcmp(defs[a], defs[b], 6), 0) << a << " " << b;
    }
    const unsigned char remap[6] = {0x01, 'P', 0, 0, 0, 0};
    pc98SetKeyDef(0x1C, remap);
    headlessStart(25, 0x50);
    unsigned char now[6];
    headlessPc98KeyDef(0x1C, now);
    // defs[7] belongs to 0x1C, since 0x15 + 7 = 0x1C. The second start undid the remap.
    EXPECT_EQ(memcmp(now, defs[7], 6), 0);
    EXPECT_EQ(headlessKeyDefCalls(), 0);
    EXPECT_EQ(headlessKeyDefLog(), "");
    ConTextInfo info;
    conTextInfo(&info);
    EXPECT_EQ(info.mode, 0x50);
}

}  // namespace

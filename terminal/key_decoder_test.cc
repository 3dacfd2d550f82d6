/*
 * Checks that a KeyDecoder turns terminal or pipe bytes into key codes, and that the way reads,
 * silences and flushes fall among those bytes matters just where it should. Tables of rows drive
 * most tests: Decode plays a row's events into a fresh decoder, ends the input and returns the
 * codes as decimal text, which is compared with the row's expected codes put through Show. Rows
 * whose result must not depend on where a read ends sit in one shared table, which is run whole,
 * split in two and byte by byte. Tests that look at the decoder's state between calls drive it
 * directly, because ending the input would close what they want to observe.
 */
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wordkit {
namespace {

using namespace std::string_literals;
using Mode = KeyDecoder::Mode;

// Key codes as numbers, so that a failure shows them readably.
std::string Show(const std::deque<int>& keys) {
  std::string out;
  // The separator goes in front of each number but the first, so the codes 0 and 72 become "0 72"
  // and no codes at all become an empty string.
  for (int k : keys) out += (out.empty() ? "" : " ") + std::to_string(k);
  return out;
}
// Brings the expected codes of a row into the same text form as the decoded keys, so that the two
// compare as strings: "\0H"s gives "0 72".
std::string Show(std::string_view codes) {
  std::deque<int> keys;
  // The cast keeps codes from 128 up positive. Where char is signed, \xff would otherwise become
  // -1 and never match the decoder's 255.
  for (char c : codes) keys.push_back(static_cast<unsigned char>(c));
  return Show(keys);
}

// What reaches the decoder, in order: a read of bytes, a silence of the
// line, or a flush of the keys typed so far (the keys decoded are dropped,
// and so is whatever the bytes held back turn into).
struct Event {
  // The enumerators are unscoped within Event, so they are written Event::kRead and so on.
  enum Kind { kRead, kSilence, kDiscard } kind;
  // Filled for kRead; the two constants below leave it empty, and Decode does not look at it for
  // them.
  std::string bytes;
};
// One Read becomes one Feed call, so the border between two Reads in a row is where one read ends
// and the next begins.
Event Read(std::string bytes) { return {Event::kRead, std::move(bytes)}; }
const Event kSilence{Event::kSilence, ""};
const Event kDiscard{Event::kDiscard, ""};

// The keys that come of the events, once the input ends after them.
std::string Decode(Mode mode, const std::vector<Event>& events) {
  // A new decoder for each call, so that bytes held back by one row cannot leak into the next.
  KeyDecoder decoder(mode);
  std::deque<int> keys;
  for (const Event& e : events) {
    switch (e.kind) {
      case Event::kRead:
        decoder.Feed(e.bytes, keys);
        break;
      case Event::kSilence:
        // The keys are passed along because a silence can itself produce codes: after a lone ESC
        // it adds 27.
        decoder.Timeout(keys);
        break;
      case Event::kDiscard:
        // Two places can hold typed input, and a flush has to empty both: the codes already
        // decoded, and the bytes inside the decoder that are not a key yet. Expected codes in a
        // row with a discard therefore start after it.
        keys.clear();
        decoder.DiscardPending();
        break;
    }
  }
  // Closes what is still open, so rows may stop in mid-sequence: a lone ESC comes out as 27, and
  // an unfinished "\x1b[1;" as the refused key, 0 255.
  decoder.Finish(keys);
  // Holds for any events that came before. A failure here is reported without the row's comment,
  // since the callers attach that to their own comparison.
  EXPECT_FALSE(decoder.Pending());
  return Show(keys);
}

// One row of input that must give the same codes however its bytes are split into reads. A
// terminal row with ESC ESC before a whole sequence does not qualify and belongs with the tests
// that list their reads.
struct DecodeCase {
  // Printed when the row fails, to tell which one it was.
  const char* comment;
  std::string bytes;
  // The s suffix is needed wherever a code is 0: a plain literal would end at the NUL and leave an
  // empty string. Literals are cut in two where a letter such as 'a' follows a hex escape, which
  // would otherwise take it in as another digit.
  std::string codes;  // each char one key code; "\0H"s is the Up arrow
  // Comes last with a default, so that terminal rows can leave it out and just the pipe rows name
  // their mode.
  Mode mode = Mode::kTerminal;
};

// The input ends after the bytes of each row, which closes what is open.
const DecodeCase kCases[] = {
    // Cursor keys.
    {"xterm Up CSI A", "\x1b[A", "\0H"s},
    {"xterm Down CSI B", "\x1b[B", "\0P"s},
    {"xterm Right CSI C", "\x1b[C", "\0M"s},
    {"xterm Left CSI D", "\x1b[D", "\0K"s},
    {"application cursor keys Up SS3 A", "\x1bOA", "\0H"s},
    {"application cursor keys Down SS3 B", "\x1bOB", "\0P"s},
    {"application cursor keys Right SS3 C", "\x1bOC", "\0M"s},
    {"application cursor keys Left SS3 D", "\x1bOD", "\0K"s},
    {"xterm Ctrl-Up CSI 1;5A, modifier ignored", "\x1b[1;5A", "\0H"s},
    {"xterm Alt-Shift-Left CSI 1;4D", "\x1b[1;4D", "\0K"s},
    {"old xterm Ctrl-Up SS3 5A", "\x1bO5A", "\0H"s},
    {"rxvt Shift-Up CSI a", "\x1b[a", "\0H"s},
    {"rxvt Ctrl-Left SS3 d", "\x1bOd", "\0K"s},
    // Home, End, Ins, Del, PgUp, PgDn.
    {"xterm Home CSI H", "\x1b[H", "\0G"s},
    {"xterm Home SS3 H", "\x1bOH", "\0G"s},
    {"tmux and screen Home CSI 1~", "\x1b[1~", "\0G"s},
    {"rxvt Home CSI 7~", "\x1b[7~", "\0G"s},
    {"xterm Shift-Home CSI 1;2H", "\x1b[1;2H", "\0G"s},
    {"xterm End CSI F", "\x1b[F", "\0O"s},
    {"xterm End SS3 F", "\x1bOF", "\0O"s},
    {"tmux and screen End CSI 4~", "\x1b[4~", "\0O"s},
    {"rxvt End CSI 8~", "\x1b[8~", "\0O"s},
    {"Ins CSI 2~", "\x1b[2~", "\0R"s},
    {"Del CSI 3~", "\x1b[3~", "\0S"s},
    {"xterm Shift-Del CSI 3;2~", "\x1b[3;2~", "\0S"s},
    {"rxvt Ctrl-Del CSI 3^", "\x1b[3^", "\0S"s},
    {"rxvt Shift-Del CSI 3$", "\x1b[3$", "\0S"s},
    {"PgUp CSI 5~", "\x1b[5~", "\0I"s},
    {"PgDn CSI 6~", "\x1b[6~", "\0Q"s},
    // Function keys: F1-F10 are 59-68, F11 133, F12 134.
    {"xterm F1 SS3 P", "\x1bOP", "\0;"s},
    {"xterm F2 SS3 Q", "\x1bOQ", "\0<"s},
    {"xterm F3 SS3 R", "\x1bOR", "\0="s},
    {"xterm F4 SS3 S", "\x1bOS", "\0>"s},
    {"xterm Shift-F1 CSI 1;2P", "\x1b[1;2P", "\0;"s},
    {"PuTTY F1 CSI 11~", "\x1b[11~", "\0;"s},
    {"PuTTY F2 CSI 12~", "\x1b[12~", "\0<"s},
    {"PuTTY F3 CSI 13~", "\x1b[13~", "\0="s},
    {"PuTTY F4 CSI 14~", "\x1b[14~", "\0>"s},
    {"Linux console F1 ESC [ [ A", "\x1b[[A", "\0;"s},
    {"Linux console F2 ESC [ [ B", "\x1b[[B", "\0<"s},
    {"Linux console F3 ESC [ [ C", "\x1b[[C", "\0="s},
    {"Linux console F4 ESC [ [ D", "\x1b[[D", "\0>"s},
    {"Linux console F5 ESC [ [ E", "\x1b[[E", "\0?"s},
    {"F5 CSI 15~", "\x1b[15~", "\0?"s},
    {"F6 CSI 17~", "\x1b[17~", "\0@"s},
    {"F7 CSI 18~", "\x1b[18~", "\0A"s},
    {"F8 CSI 19~", "\x1b[19~", "\0B"s},
    {"F9 CSI 20~", "\x1b[20~", "\0C"s},
    {"F10 CSI 21~", "\x1b[21~", "\0D"s},
    {"F11 CSI 23~", "\x1b[23~", "\0\x85"s},
    {"F12 CSI 24~", "\x1b[24~", "\0\x86"s},
    {"xterm Ctrl-F5 CSI 15;5~", "\x1b[15;5~", "\0?"s},
    // Sequences that mean no key here: consumed whole, one refused key.
    {"Shift-Tab CSI Z", "\x1b[Z", "\0\xff"s},
    {"unused number CSI 16~", "\x1b[16~", "\0\xff"s},
    {"number out of every range CSI 99999999999~", "\x1b[99999999999~", "\0\xff"s},
    {"tilde without a number CSI ~", "\x1b[~", "\0\xff"s},
    {"kitty key CSI 97;5u", "\x1b[97;5u", "\0\xff"s},
    {"private marker CSI ? 1 ; 2 c", "\x1b[?1;2c", "\0\xff"s},
    {"intermediate byte CSI 2 SP q", "\x1b[2 q", "\0\xff"s},
    {"unknown SS3 x", "\x1bOx", "\0\xff"s},
    {"'$' as an intermediate byte, not after a number", "\x1b[$x", "\0\xff"s},
    {"SS3 ending in a tilde", "\x1bO2~", "\0\xff"s},
    {"Linux console ESC [ [ F", "\x1b[[F", "\0\xff"s},
    {"unknown sequence then text", "\x1b[99Xab",
     "\0\xff"
     "ab"s},
    {"sequence broken off by CR", "\x1b[1\r", "\0\xff\r"s},
    {"sequence broken off by a new sequence", "\x1b[1\x1b[A", "\0\xff\0H"s},
    {"sequence broken off by UTF-8 e-acute", "\x1b[1\xc3\xa9", "\0\xff\x82"s},
    {"SS3 broken off by a blank", "\x1bO x", "\0\xff x"s},
    {"Linux console sequence broken off by CR", "\x1b[[\r", "\0\xff\r"s},
    {"CSI of 200 parameter bytes", "\x1b[" + std::string(200, '1') + "A" + "z", "\0\xffz"s},
    // Bracketed paste: the markers vanish, the text between them stays.
    {"bracketed paste", "\x1b[200~hi\r\x1b[201~", "hi\r"},
    {"marker with a parameter after it", "\x1b[200;1~x", "x"},
    // Esc: no Alt keys.
    {"lone Esc at the end", "\x1b", "\x1b"},
    {"two Esc at the end", "\x1b\x1b", "\x1b\x1b"},
    {"Esc then a letter, not Alt-x",
     "\x1b"
     "x",
     "\x1bx"},
    {"Esc then the slash of /end", "abc\x1b/end", "abc\x1b/end"},
    {"Esc then a blank", "\x1b ", "\x1b "},
    {"Alt-[ ESC [ at the end", "\x1b[", "\0\xff"s},
    {"Alt-O ESC O at the end", "\x1bO", "\0\xff"s},
    {"unfinished CSI at the end", "\x1b[1;", "\0\xff"s},
    {"Esc then Enter", "\x1b\r", "\x1b\r"},
    {"Esc then Ctrl-C", "\x1b\x03", "\x1b\x03"},
    {"Alt-Backspace ESC DEL: Esc, then Backspace", "\x1b\x7f", "\x1b\x08"},
    {"two Esc then a letter", "\x1b\x1bx", "\x1b\x1bx"},
    {"Esc then e-acute, never Meta", "\x1b\xc3\xa9", "\x1b\x82"},
    // Control codes.
    {"Backspace as DEL", "\x7f", "\x08"},
    {"Backspace as Ctrl-H", "\x08", "\x08"},
    {"NUL from Ctrl-Space is refused", "\0"s, "\0\xff"s},
    {"Ctrl-C", "\x03", "\x03"},
    {"Ctrl-Z", "\x1a", "\x1a"},
    {"Tab", "\t", "\t"},
    {"Enter", "\r", "\r"},
    {"LF at a terminal is Ctrl-J", "\n", "\n"},
    {"CR LF at a terminal stays two keys", "\r\n", "\r\n"},
    {"printable ASCII", "Az ~", "Az ~"},
    // UTF-8.
    {"e-acute U+00E9", "\xc3\xa9", "\x82"},
    {"the house U+2302 is the character 127, not Backspace", "\xe2\x8c\x82", "\x7f"},
    {"pipe house U+2302 is the character 127", "\xe2\x8c\x82\x7f", "\x7f\x08", Mode::kPipe},
    {"double horizontal U+2550", "\xe2\x95\x90", "\xcd"},
    {"no-break space U+00A0", "\xc2\xa0", "\xff"},
    {"euro sign, not in the code page", "\xe2\x82\xac", "\0\xff"s},
    {"heart U+2665, the glyph of 3, is no Ctrl-C", "\xe2\x99\xa5", "\0\xff"s},
    {"C1 control U+0085", "\xc2\x85", "\0\xff"s},
    {"four-byte emoji", "\xf0\x9f\x98\x80", "\0\xff"s},
    {"stray continuation byte",
     "\x80"
     "a",
     "\0\xff"
     "a"s},
    {"byte that never starts a character", "\xff", "\0\xff"s},
    {"overlong form of NUL", "\xc0\x80", "\0\xff\0\xff"s},
    {"overlong three-byte form of A is no letter", "\xe0\x81\x81", "\0\xff\0\xff\0\xff"s},
    {"surrogate U+D800", "\xed\xa0\x80", "\0\xff\0\xff\0\xff"s},
    {"above U+10FFFF", "\xf4\x90\x80\x80", "\0\xff\0\xff\0\xff\0\xff"s},
    {"e-acute cut short by a letter",
     "\xc3"
     "a",
     "\0\xff"
     "a"s},
    {"character cut short by the end of input", "\xe2\x95", "\0\xff"s},
    // Pipe mode.
    {"pipe LF is Enter", "a\nb", "a\rb", Mode::kPipe},
    {"pipe CR LF is one Enter", "a\r\nb", "a\rb", Mode::kPipe},
    {"pipe CR alone is Enter", "a\rb", "a\rb", Mode::kPipe},
    {"pipe CR CR LF is two", "\r\r\n", "\r\r", Mode::kPipe},
    {"pipe LF LF is two", "\n\n", "\r\r", Mode::kPipe},
    {"pipe LF CR is two", "\n\r", "\r\r", Mode::kPipe},
    {"pipe Esc at the end of input", "ab\x1b", "ab\x1b", Mode::kPipe},
    {"pipe Esc then LF", "\x1b\n", "\x1b\r", Mode::kPipe},
    {"pipe Esc then CR LF", "\x1b\r\n", "\x1b\r", Mode::kPipe},
    {"pipe text, Esc, then Left", "abc\x1b\x1b[D", "abc\x1b\0K"s, Mode::kPipe},
    {"pipe Esc, Esc, then Up", "\x1b\x1b\x1b[A", "\x1b\x1b\0H"s, Mode::kPipe},
    {"pipe Esc then Home, never rxvt's Alt-Home", "\x1b\x1bOH", "\x1b\0G"s, Mode::kPipe},
    {"pipe three Esc then Del", "\x1b\x1b\x1b\x1b[3~", "\x1b\x1b\x1b\0S"s, Mode::kPipe},
    {"pipe Esc then a letter", "\x1bq", "\x1bq", Mode::kPipe},
    {"pipe arrows as at a terminal", "\x1b[A\x1bOB", "\0H\0P"s, Mode::kPipe},
    {"pipe sequence broken off by CR, then LF", "\x1b[1\r\n", "\0\xff\r"s, Mode::kPipe},
};

TEST(KeyDecoderTest, DecodesWholeInput) {
  // EXPECT rather than ASSERT lets the loop go on after a failure, so one run shows each row that
  // is wrong.
  for (const DecodeCase& c : kCases)
    EXPECT_EQ(Decode(c.mode, {Read(c.bytes)}), Show(c.codes)) << c.comment;
}

// A read can end anywhere: splitting the bytes in two at any point, or
// feeding them one by one, gives the same keys.
TEST(KeyDecoderTest, JoinsBytesSplitAcrossReads) {
  for (const DecodeCase& c : kCases) {
    const std::string& all = c.bytes;
    // Starts at 1 and stops before the size, so both parts hold at least one byte. "\x1b[A" is
    // split after byte 1 and after byte 2; a row of a single byte has no split and is covered by
    // the byte-by-byte run below.
    for (std::size_t i = 1; i < all.size(); ++i)
      EXPECT_EQ(Decode(c.mode, {Read(all.substr(0, i)), Read(all.substr(i))}), Show(c.codes))
          << c.comment << ", split after byte " << i;
    // Goes further than the splits in two: here the decoder has to carry its state over several
    // reads in a row, and a four-byte character arrives in four of them.
    std::vector<Event> oneByOne;
    for (char b : all) oneByOne.push_back(Read(std::string(1, b)));
    EXPECT_EQ(Decode(c.mode, oneByOne), Show(c.codes)) << c.comment << ", byte by byte";
  }
}

// The events of a run and the keys that come of them.
struct EventsCase {
  const char* comment;
  // Kept as separate events instead of one string, because where each read ends is part of what
  // the row tests.
  std::vector<Event> events;
  // Whatever is left in the queue after the last event and the end of input, so codes dropped by a
  // discard are not listed.
  std::string codes;
};

// At a terminal ESC ESC before a whole sequence is rxvt's Alt and that
// key, but only where all of it comes in one read: there, where a read ends
// matters, so each row gives its reads.
TEST(KeyDecoderTest, EscEscBeforeASequenceIsOneKeyOnlyInOneRead) {
  // Several rows use the same bytes and differ just in the reads. "\x1b\x1b[A" in one read gives 0
  // 72, the Alt taken in with the key; cut after the second ESC it gives 27 0 72, the first ESC
  // being a key of its own.
  const EventsCase cases[] = {
      {"rxvt Alt-Up in one read", {Read("\x1b\x1b[A")}, "\0H"s},
      {"rxvt Alt-Home SS3 H in one read", {Read("\x1b\x1bOH")}, "\0G"s},
      {"Alt-Del in one read", {Read("\x1b\x1b[3~")}, "\0S"s},
      {"Alt-F1 of the Linux console in one read", {Read("\x1b\x1b[[A")}, "\0;"s},
      {"Alt and an unknown sequence in one read: one refused key", {Read("\x1b\x1b[Z")}, "\0\xff"s},
      {"text, Esc, then Alt-Left in one read", {Read("ab\x1b\x1b\x1b[D")}, "ab\x1b\0K"s},
      {"Esc typed, then Up in the next read", {Read("\x1b"), Read("\x1b[A")}, "\x1b\0H"s},
      {"the read ends after ESC ESC: Esc, then Up", {Read("\x1b\x1b"), Read("[A")}, "\x1b\0H"s},
      {"the read ends after ESC ESC [: Esc, then Up", {Read("\x1b\x1b["), Read("A")}, "\x1b\0H"s},
      {"the read ends inside the parameters: Esc, then Ctrl-Up",
       {Read("\x1b\x1b[1;"), Read("5A")},
       "\x1b\0H"s},
      {"the read ends after ESC ESC O: Esc, then Home", {Read("\x1b\x1bO"), Read("H")}, "\x1b\0G"s},
      {"ESC ESC then a letter: two Esc, then it", {Read("\x1b\x1bx")}, "\x1b\x1bx"},
      {"ESC ESC then a sequence broken off by CR: Esc, a refused key, Enter",
       {Read("\x1b\x1b[1\r")},
       "\x1b\0\xff\r"s},
      {"ESC ESC ESC then a sequence: Esc, then Alt-Del", {Read("\x1b\x1b\x1b[3~")}, "\x1b\0S"s},
      {"a sequence split over three reads is still its key",
       {Read("\x1b"), Read("["), Read("A")},
       "\0H"s},
      {"Esc at the end of a read, a letter in the next", {Read("\x1b"), Read("x")}, "\x1bx"},
  };
  // The mode is fixed to the terminal, since in a pipe ESC ESC is not read as Alt even within one
  // read, as the pipe rows of the shared table show.
  for (const EventsCase& c : cases)
    EXPECT_EQ(Decode(Mode::kTerminal, c.events), Show(c.codes)) << c.comment;
}

struct SilenceCase {
  const char* comment;
  std::string bytes;
  // Asks about escape sequences alone: an unfinished UTF-8 character is held back too, yet its row
  // expects false.
  bool escapePending;  // before the silence
  // Includes codes that came before the silence, since the queue is not cleared in between:
  // "ab\x1b" gives 97 98 27.
  std::string codes;   // after the silence
};

// Works on the decoder directly instead of through Decode, whose closing Finish would also end an
// open sequence and so hide a Timeout that did nothing.
TEST(KeyDecoderTest, SilenceClosesOpenSequences) {
  const SilenceCase cases[] = {
      {"lone ESC is Esc", "\x1b", true, "\x1b"},
      {"ESC ESC: the first is Esc at once, the second after the silence", "\x1b\x1b", true,
       "\x1b\x1b"},
      {"ESC [ is Alt-[, refused", "\x1b[", true, "\0\xff"s},
      {"ESC O is Alt-O, refused", "\x1bO", true, "\0\xff"s},
      {"unfinished CSI is refused", "\x1b[1;5", true, "\0\xff"s},
      {"unfinished Linux console key is refused", "\x1b[[", true, "\0\xff"s},
      {"text before the ESC comes at once", "ab\x1b", true, "ab\x1b"},
      {"a finished sequence waits for nothing", "\x1b[A", false, "\0H"s},
      {"an unfinished UTF-8 character is kept", "\xe2\x95", false, ""},
  };
  for (const SilenceCase& c : cases) {
    KeyDecoder decoder(Mode::kTerminal);
    std::deque<int> keys;
    decoder.Feed(c.bytes, keys);
    // Must be asked before the Timeout, which closes the sequence and turns the answer to false.
    EXPECT_EQ(decoder.EscapePending(), c.escapePending) << c.comment;
    // Called even when no escape is pending, where it must change nothing: the finished "\x1b[A"
    // stays 0 72, and the two bytes of the unfinished character yield no code.
    decoder.Timeout(keys);
    EXPECT_EQ(Show(keys), Show(c.codes)) << c.comment;
    // Checks EscapePending and not Pending, because the row with the unfinished character rightly
    // still holds its bytes here.
    EXPECT_FALSE(decoder.EscapePending()) << c.comment;
  }
}

TEST(KeyDecoderTest, UnfinishedCharacterOutlastsSilence) {
  // The three bytes are U+2550, which is 205 in code page 437. Had the silence given up on the
  // first two, refused keys would come out instead, for them and for the stray \x90.
  EXPECT_EQ(Decode(Mode::kTerminal, {Read("\xe2\x95"), kSilence, Read("\x90")}), "205");
}

TEST(KeyDecoderTest, LongSequenceKeepsBoundedState) {
  KeyDecoder decoder(Mode::kTerminal);
  std::deque<int> keys;
  decoder.Feed("\x1b[", keys);
  // Adds 20000 parameter bytes in 10000 reads without a final byte, so the sequence stays open
  // across all of them.
  for (int i = 0; i < 10000; ++i) decoder.Feed("1;", keys);
  // An overlong sequence must not spill its parameters as typed text, nor be refused before its
  // final byte arrives.
  EXPECT_TRUE(keys.empty());
  // The bound does not grow with the input: the decoder may hold no more than this, however many
  // bytes it was fed.
  EXPECT_LE(decoder.PendingLength(), KeyDecoder::kMaxSequence + 3);
  // The tilde ends the sequence, and the x after it shows that the decoder is back to reading
  // plain text.
  decoder.Feed("~x", keys);
  // The whole sequence counts as one refused key, 0 255, followed by 120 for the x.
  EXPECT_EQ(Show(keys), "0 255 120");
  // Nothing may be held back here even though Finish was not called: the final byte alone has
  // closed the sequence.
  EXPECT_FALSE(decoder.Pending());
}

// A flush drops the keys decoded so far; the bytes held back at that
// moment turn into nothing once the rest of them arrives.
TEST(KeyDecoderTest, DiscardDropsTheRestOfAHeldBackKey) {
  // Most rows end in a letter typed after the dropped key, to show where dropping stops. In the
  // first row ";5A" completes the discarded "\x1b[1" and vanishes, leaving 120. After a lone ESC,
  // though, "qx" continues no sequence, so both letters stay.
  const EventsCase cases[] = {
      {"the tail of a CSI sequence", {Read("\x1b[1"), kDiscard, Read(";5Ax")}, "x"},
      {"the tail of an SS3 sequence", {Read("\x1bO"), kDiscard, Read("Px")}, "x"},
      {"a lone ESC, then letters typed later", {Read("\x1b"), kDiscard, Read("qx")}, "qx"},
      {"the second ESC of ESC ESC, the first being a key",
       {Read("\x1b\x1b"), kDiscard, Read("[Ax")},
       "x"},
      {"a lone ESC, then Esc, a letter and Up typed later",
       {Read("\x1b"), kDiscard, Read("\x1bq\x1b[A")},
       "\x1bq\0H"s},
      {"a lone ESC; the CR after it is new", {Read("\x1b"), kDiscard, Read("\r")}, "\r"},
      {"a lone ESC that silence closes leaves nothing",
       {Read("\x1b"), kDiscard, kSilence, Read("a")},
       "a"},
      {"the rest of a UTF-8 character", {Read("\xe2\x95"), kDiscard, Read("\x90x")}, "x"},
      {"nothing held back: later keys stay", {Read("a"), kDiscard, Read("\x1b[A")}, "\0H"s},
  };
  // The end of input inside Decode must not bring a discarded key back either, as its codes would
  // show up in this comparison.
  for (const EventsCase& c : cases)
    EXPECT_EQ(Decode(Mode::kTerminal, c.events), Show(c.codes)) << c.comment;
}

}  // namespace
}  // namespace wordkit

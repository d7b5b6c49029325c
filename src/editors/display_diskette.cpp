/*
 * Prints the item lines for the primary display and the two diskette drives, and edits their
 * types. Each editor shows the current line, lists the choices and takes a code from
 * runChoicePrompt, which it stores in setup.settings unless nothing was chosen. Both diskette
 * editors share chooseDisketteType and differ in the label, wait point and field they use.
 */
#include "editors/display_diskette.h"

#include "platform/console.h"

static const char kDisplayLabel[] = "<E>  PRIMARY DISPLAY IS ATTACHED TO $";
// By displayType 0..3; the item line says GRAPHICS, the choice list GRAPHIC.
const char* const kDisplayTexts[kDisplayCodes] = {
    "EGA/PGA ADAPTER.$",
    "COLOR/GRAPHICS 40 COLUMN MODE.$",
    "COLOR/GRAPHICS 80 COLUMN MODE.$",
    "MONOCHROME ADAPTER.$",
};
static const char* const kDisplayChoiceLines[] = {
    " 0 = DISPLAY CARD WITH FIRMWARE(EGA,PGA,...) $",
    " 1 = COLOR/GRAPHIC 40 COLUMN MODE$",
    " 2 = COLOR/GRAPHIC 80 COLUMN MODE$",
    " 3 = MONOCHROME$",
    "$",
};
static const char kDisplayPrompt[] = " DISPLAY MODE = $";
// The mask keeps the index within the four display texts whatever the other bits hold: 0x05
// selects entry 1.
static constexpr uint8_t kDisplayCodeMask = 0x03;  // two bits of the equipment byte
static constexpr uint8_t kLastDisplayCode = 3;

const char kDisketteALabel[] = "<F>  FLOPPY DISK DRIVE A IS $";
const char kDisketteBLabel[] = "<G>  FLOPPY DISK DRIVE B IS $";
// By diskette type code 0..4.
const char* const kDisketteTexts[kDisketteTypes] = {
    "NOT INSTALLED.$",        "360KB  5.25 INCH DISK$", "1.2MB  5.25 INCH DISK$",
    "720KB  3.5  INCH DISK$", "1.4MB  3.5  INCH DISK$",
};
static const char kIllegalDisketteType[] = "ILLEGAL TYPE.$";
static const char* const kDisketteChoiceLines[] = {
    " 0 = NOT EXIST$",
    " 1 = 360KB  5.25 INCH DISK$",
    " 2 = 1.2MB  5.25 INCH DISK$",
    " 3 = 720KB  3.5  INCH DISK$",
    " 4 = 1.4MB  3.5  INCH DISK$",
    "$",
};
static const char kDisketteTypePrompt[] = " DISK TYPE = $";
static constexpr uint8_t kLastDisketteType = 4;

void printDisplayLine() {
    printText(kDisplayLabel);
    printText(kDisplayTexts[setup.settings.displayType & kDisplayCodeMask]);
    newLine();
}

void printDisketteLine(const char* label, uint8_t typeCode) {
    printText(label);
    // Unlike the display code, a diskette code is not masked, so a stored value above 4 has to be
    // caught before it indexes the table of five texts.
    printText(typeCode <= kLastDisketteType ? kDisketteTexts[typeCode] : kIllegalDisketteType);
    newLine();
}

void editDisplay() {
    printDisplayLine();
    newLine();
    printLines(kDisplayChoiceLines);
    printText(kDisplayPrompt);
    uint8_t code = runChoicePrompt(WaitPoint::DisplayEditor, 0, kLastDisplayCode);
    // The test keeps the kNothingChosen marker out of the settings; the old display type then
    // stays.
    if (code != kNothingChosen) setup.settings.displayType = code;
}

// Only returns the choice and stores nothing, so the caller decides which drive it belongs to.
uint8_t chooseDisketteType(WaitPoint editor) {
    printLines(kDisketteChoiceLines);
    printText(kDisketteTypePrompt);
    return runChoicePrompt(editor, 0, kLastDisketteType);
}

void editDisketteA() {
    printDisketteLine(kDisketteALabel, setup.settings.floppyTypeA);
    newLine();
    uint8_t type = chooseDisketteType(WaitPoint::DisketteAEditor);
    if (type != kNothingChosen) setup.settings.floppyTypeA = type;
}

void editDisketteB() {
    printDisketteLine(kDisketteBLabel, setup.settings.floppyTypeB);
    newLine();
    uint8_t type = chooseDisketteType(WaitPoint::DisketteBEditor);
    if (type != kNothingChosen) setup.settings.floppyTypeB = type;
}

// The program's one static data area: the working copy of the settings, the
// facts found at start and the small shared values of the console.
#pragma once

#include <cstdint>

enum class ChipsetMode : uint8_t { Basic = 0x00, Extended = 0xFF };
enum class CpuClass : uint8_t { Cpu286 = 0x00, Cpu386 = 0xFF };

// Working copy of every editable setting except date and time.
struct SetupSettings {
    uint8_t baseMemoryCode;         // 1 = 256 KB, 2 = 512 KB, 3 = 640 KB, FFh = another size in CMOS
    uint16_t extendedMemoryKb;
    uint8_t displayType;            // bits 5-4 of the equipment byte, 0..3
    uint8_t floppyTypeA;
    uint8_t floppyTypeB;
    uint8_t hardDiskTypeC;
    uint8_t hardDiskTypeD;
    uint8_t hardDiskExtendedTypes;  // bit 0: C kept in 19h, bit 1: D kept in 1Ah
    uint8_t extendedMemoryChoice;   // list position the size came from, 0 = computed form; never in CMOS
    // Chipset register images; which register each mirrors depends on CpuClass.
    uint8_t shadowImage;
    uint8_t bank01Image;
    uint8_t bank23Image;
    uint8_t cmos4AImage;
    uint8_t memoryControlImage;
    uint8_t cmos4DImage;
    uint8_t emsAddressImage;
    uint8_t emsSizeImage;

    // Member by member: the padding between the members is no setting.
    bool operator==(const SetupSettings&) const = default;
};

// Every place where the program waits for a key, so that whoever drives it
// (a script, settings by name, a test) knows where it stands without reading
// the screen: the prompts, and each editor by name.
enum class WaitPoint : uint8_t {
    NotWaiting = 0,        // before the first key wait
    DiagnosticReportWait,  // "Strike any key to continue ..."
    ItemPromptWait,
    ConfirmationWait,
    RuleRefusalWait,  // a memory rule's refusal, until Enter
    EmsSubMenuWait,
    DateEditor,
    TimeEditor,
    BaseMemoryEditor,
    ExtendedMemoryEditor,         // the list
    DecimalExtendedMemoryEditor,  // the decimal entry behind Esc
    DisplayEditor,
    DisketteAEditor,
    DisketteBEditor,
    FixedDiskCEditor,
    FixedDiskDEditor,
    Bank01Editor,
    Bank23Editor,
    BiosShadowEditor,
    VideoShadowEditor,
    EmsEditor,
    EmsIoBaseEditor,
    EmsMemoryBaseEditor,
    EmsSizeEditor,
    WaitStateEditor,
    AllItemsEditor,  // ALL OF THE ABOVE: the editors before it in turn; never waited at itself
};

struct ScreenPosition {
    uint8_t row;
    uint8_t column;
};

struct ProgramState {
    SetupSettings settings;
    ChipsetMode chipsetMode;
    CpuClass cpuClass;
    uint8_t displayPage;
    uint16_t savedCursorShape;
    ScreenPosition promptCursor;   // cursor right after the last prompt printed
    WaitPoint waitingAt;           // the prompt or editor that waits for the next key
    uint8_t typedLength;           // characters it has taken since its prompt was printed
    const char* refusal;           // the last refusal shown ($-terminated), 0 before any
    ScreenPosition datePosition;   // where the live date value stands
    ScreenPosition timePosition;   // where the live time value stands
    char digitBuffer[6];           // up to five ASCII digits, then always 0
};

// All of it is zero when the program starts.
extern ProgramState setup;

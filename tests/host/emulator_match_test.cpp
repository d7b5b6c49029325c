// --match: an emulator's machine configuration into the standard items. Each
// case is one configuration applied to a missing image: the lines it prints,
// and the image byte for byte from 0Eh up, which must be what --set of the
// same values makes, with the registers the emulator's BIOS needs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "control/startup.h"
#include "host/emulator_match_run.h"
#include "host/named_settings.h"
#include "host/options.h"
#include "host/output.h"
#include "host_files.h"
#include "tmux_pane.h"

namespace {

using host_test::readFile;
using host_test::TempDir;
using host_test::writeFile;

using Result = host_test::ProcessResult;

// The command line of --set, --show or --match, run in this process.
Result settingsRun(const std::vector<std::string>& args) {
    return host_test::runInProcess(args);
}

// Replaces each occurrence from left to right. The search resumes behind the text just put in, so
// a replacement that itself contains the pattern is not expanded again. The pattern must not be
// empty: it would match at every position and the loop would not end.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// One row of kCases. A setting is left out of `same` when its item is reported as left as it is,
// so the comparison then also shows that --match gave that item no value of its own.
struct MatchCase {
    // Becomes the last part of the test's name, so it must be unique within the table and hold
    // nothing but letters, digits and underscores.
    const char* name;
    const char* text;      // the configuration; {D} stands for the test's folder
    // Compared exactly, with the lines in the order they are printed. The final "configuration
    // saved" line is added by the test, because it names the image.
    const char* lines;     // what --match prints before its last line; {F} is the file
    // NAME=VALUE words separated by blanks; the test splits them with words() and passes each
    // behind a --set of its own.
    const char* same;      // the --set settings that make the same items
    // Pairs of a CMOS index and its value, written over the --set image before the comparison. The
    // list is empty for 86Box and PCem rows, whose image must equal the --set image without any
    // patch.
    std::vector<std::pair<uint8_t, uint8_t>> registers;  // beyond the items
};

// Bochs' registers for a size in KB, booting as 3Dh/38h say.
std::vector<std::pair<uint8_t, uint8_t>> bochsBytes(long kb, uint8_t order, uint8_t third = 0) {
    // The size must be at least 1024 KB, or the difference goes negative. It is capped at what two
    // bytes hold: 32768 KB gives 31744 = 7C00h, so 30h=00h and 31h=7Ch, while 102400 KB would give
    // 101376 and is cut to FFFFh.
    const long extended = std::min(kb - 1024, 65535L);
    // Counted in units of 64 KB above 16 MB, and zero up to that size. For 32768 KB it is 16384 /
    // 64 = 256 = 0100h; for 102400 KB it is 86016 / 64 = 1344 = 0540h. This count goes past the 64
    // MB at which 30h/31h stop.
    const long above = kb > 16384 ? (kb - 16384) / 64 : 0;
    // Both sizes are stored low byte first. The boot order is read in nibbles: the low one of 3Dh
    // comes first, then its high one, then the high one of 38h, with 1 for diskette, 2 for fixed
    // disk and 3 for CD-ROM. So 3Dh=23h with 38h=10h means CD-ROM, fixed disk, diskette.
    return {{0x30, extended & 0xFF}, {0x31, extended >> 8},  {0x34, above & 0xFF},
            {0x35, above >> 8},      {0x38, third},          {0x3D, order}};
}

// The quoted source in a line is file and line number, then the text as the configuration has it,
// without its comment. A setting that comes from a default names the file without a line number.
// Changing a row's text therefore also moves the numbers in its expected lines.
const MatchCase kCases[] = {
    {"bochs_288_and_12", "floppya: 2_88=a.img\nfloppyb: 1_2=b.img\n",
     "base_memory_kb=640: 0280H (640) KB  # {F}: no memory: or megs: line; Bochs's default, 32 MB\n"
     "extended_memory_kb=31744: (31744) KB  # {F}: no memory: or megs: line; Bochs's default, 32 MB\n"
     "diskette_a=4: 1.4MB  3.5  INCH DISK  # {F}:1: floppya: 2_88=a.img; a 2.88 MB drive, which the "
     "list has not: the nearest is the 1.44 MB drive, with whose media the BIOS reads it\n"
     "diskette_b=2: 1.2MB  5.25 INCH DISK  # {F}:2: floppyb: 1_2=b.img\n"
     "fixed_disk_c=0: NOT INSTALLED  # {F}: no disk (ata0-master: type=disk); Bochs has no disk there\n"
     "fixed_disk_d=0: NOT INSTALLED  # {F}: no second disk (ata0-slave: type=disk); Bochs has no disk there\n"
     "30h/31h=7C00h: 31744 KB above 1 MB, which INT 15h 88h answers  # {F}: no memory: or megs: line\n"
     "34h/35h=0100h: 16384 KB above 16 MB, by which Bochs' BIOS sizes the memory  # {F}: no memory: or megs: line\n"
     "3Dh=21h 38h=00h: boot from diskette, then fixed disk  # {F}: no boot: line; diskette, then fixed "
     "disk, as an AT boots\n",
     "base_memory_kb=640 extended_memory_kb=31744 diskette_a=4 diskette_b=2 fixed_disk_c=0 fixed_disk_d=0",
     bochsBytes(32768, 0x21)},
    {"bochs_360_160_boot_c", "floppya: 360k=a.img\nfloppyb: 160k=b.img, status=ejected\nmegs: 4\nboot: c\n",
     "base_memory_kb=640: 0280H (640) KB  # {F}:3: megs: 4\n"
     "extended_memory_kb=3072: (3072) KB  # {F}:3: megs: 4\n"
     "diskette_a=1: 360KB  5.25 INCH DISK  # {F}:1: floppya: 360k=a.img\n"
     "diskette_b=1: 360KB  5.25 INCH DISK  # {F}:2: floppyb: 160k=b.img, status=ejected\n"
     "fixed_disk_c=0: NOT INSTALLED  # {F}: no disk (ata0-master: type=disk); Bochs has no disk there\n"
     "fixed_disk_d=0: NOT INSTALLED  # {F}: no second disk (ata0-slave: type=disk); Bochs has no disk there\n"
     "30h/31h=0C00h: 3072 KB above 1 MB, which INT 15h 88h answers  # {F}:3: megs: 4\n"
     "34h/35h=0000h: 0 KB above 16 MB, by which Bochs' BIOS sizes the memory  # {F}:3: megs: 4\n"
     "3Dh=02h 38h=00h: boot from fixed disk  # {F}:4: boot: c\n",
     "base_memory_kb=640 extended_memory_kb=3072 diskette_a=1 diskette_b=1 fixed_disk_c=0 fixed_disk_d=0",
     bochsBytes(4096, 0x02)},
    {"bochs_image_type_and_image_alone",
     "floppya: image=a.img, type=1_44\nfloppyb: image=b.img\nmemory: guest=1, host=1\nboot: cdrom, disk, floppy\n",
     "base_memory_kb=640: 0280H (640) KB  # {F}:3: memory: guest=1, host=1\n"
     "extended_memory_kb=0: DOES NOT EXIST  # {F}:3: memory: guest=1, host=1\n"
     "diskette_a=4: 1.4MB  3.5  INCH DISK  # {F}:1: floppya: image=a.img, type=1_44\n"
     "diskette_b left as it is  # {F}:2: floppyb: image=b.img; Bochs takes the drive from the image's "
     "size, which --match does not read (give type=): the item is left as it is\n"
     "fixed_disk_c=0: NOT INSTALLED  # {F}: no disk (ata0-master: type=disk); Bochs has no disk there\n"
     "fixed_disk_d=0: NOT INSTALLED  # {F}: no second disk (ata0-slave: type=disk); Bochs has no disk there\n"
     "30h/31h=0000h: 0 KB above 1 MB, which INT 15h 88h answers  # {F}:3: memory: guest=1, host=1\n"
     "34h/35h=0000h: 0 KB above 16 MB, by which Bochs' BIOS sizes the memory  # {F}:3: memory: guest=1, host=1\n"
     "3Dh=23h 38h=10h: boot from CD-ROM, fixed disk, then diskette  # {F}:4: boot: cdrom, disk, floppy\n",
     "base_memory_kb=640 extended_memory_kb=0 diskette_a=4 fixed_disk_c=0 fixed_disk_d=0", bochsBytes(1024, 0x23, 0x10)},
    {"bochs_two_disks_one_without_a_type",
     "floppya: type=none\nata0-master: type=cdrom, path=x.iso\n"
     "ata0-slave: type=disk, path=c.img, cylinders=615, heads=4, spt=17\n"
     "ata1-master: type=disk, path=d.img, cylinders=1024, heads=16, spt=63\nmegs: 100\n",
     "base_memory_kb=640: 0280H (640) KB  # {F}:5: megs: 100\n"
     "extended_memory_kb=65535: (65535) KB  # {F}:5: megs: 100; 35841 KB cut: the item takes at most 65535 KB\n"
     "diskette_a=0: NOT INSTALLED  # {F}:1: floppya: type=none\n"
     "diskette_b=0: NOT INSTALLED  # {F}: no floppyb: line; Bochs's default, no drive\n"
     "fixed_disk_c=2: TYPE 2  # {F}:3: ata0-slave: type=disk, path=c.img, cylinders=615, heads=4, spt=17; "
     "also fits type 6, 25, 39\n"
     "fixed_disk_d left as it is  # {F}:4: ata1-master: type=disk, path=d.img, cylinders=1024, heads=16, "
     "spt=63; 1024 cylinders, 16 heads, 63 sectors a track: every type has 17 sectors a track, so none "
     "fits; the item is left as it is: a BIOS that finds its disks by type cannot use this disk (Bochs's "
     "BIOS asks the drive, so the disk works there)\n"
     "30h/31h=FFFFh: 65535 KB above 1 MB, which INT 15h 88h answers  # {F}:5: megs: 100\n"
     "34h/35h=0540h: 86016 KB above 16 MB, by which Bochs' BIOS sizes the memory  # {F}:5: megs: 100\n"
     "3Dh=21h 38h=00h: boot from diskette, then fixed disk  # {F}: no boot: line; diskette, then fixed "
     "disk, as an AT boots\n",
     "base_memory_kb=640 extended_memory_kb=65535 diskette_a=0 diskette_b=0 fixed_disk_c=2", bochsBytes(102400, 0x21)},
    {"bochs_comments_spacing_continuation_include",
     "# comment line\n  floppya :  1_44 = \"a b.img\" ,  status = inserted   # the boot disk\n"
     "ata0-master: type=disk, \\\n   cylinders=940, heads=8, spt=17\n\n\t megs:2 \n"
     "#include {D}/more.rc\nunknown_option: whatever\n",
     "base_memory_kb=640: 0280H (640) KB  # {D}/more.rc:1: megs: 3\n"
     "extended_memory_kb=2048: (2048) KB  # {D}/more.rc:1: megs: 3\n"
     "diskette_a=4: 1.4MB  3.5  INCH DISK  # {F}:2: floppya :  1_44 = \"a b.img\" ,  status = inserted\n"
     "diskette_b=3: 720KB  3.5  INCH DISK  # {D}/more.rc:2: floppyb: 720k=$ATSETUP_TEST_IMAGE\n"
     "fixed_disk_c=4: TYPE 4  # {F}:3: ata0-master: type=disk,  cylinders=940, heads=8, spt=17\n"
     "fixed_disk_d=0: NOT INSTALLED  # {F}: no second disk (ata0-slave: type=disk); Bochs has no disk there\n"
     "30h/31h=0800h: 2048 KB above 1 MB, which INT 15h 88h answers  # {D}/more.rc:1: megs: 3\n"
     "34h/35h=0000h: 0 KB above 16 MB, by which Bochs' BIOS sizes the memory  # {D}/more.rc:1: megs: 3\n"
     "3Dh=21h 38h=00h: boot from diskette, then fixed disk  # {F}: no boot: line; diskette, then fixed "
     "disk, as an AT boots\n",
     "base_memory_kb=640 extended_memory_kb=2048 diskette_a=4 diskette_b=3 fixed_disk_c=4 fixed_disk_d=0",
     bochsBytes(3072, 0x21)},
    {"86box_drives_disks_in_channel_order",
     "[General]\nvid_renderer = qt_software\n\n[Machine]\nmachine = ibmat\nmem_size = 640\n\n"
     "[Floppy and CD-ROM drives]\nfdd_01_type = 35_2ed\nfdd_02_type = 525_2qd\n\n[Hard disks]\n"
     "hdd_01_parameters = 17, 4, 615, -1, mfm\nhdd_01_fn = c.img\nhdd_01_mfm_channel = 1\n"
     "hdd_02_parameters = 17, 3, 820, -1, mfm\nhdd_02_mfm_channel = 0\n",
     "base_memory_kb=640: 0280H (640) KB  # {F}:6: mem_size = 640\n"
     "extended_memory_kb=0: DOES NOT EXIST  # {F}:6: mem_size = 640\n"
     "diskette_a=4: 1.4MB  3.5  INCH DISK  # {F}:9: fdd_01_type = 35_2ed; a 2.88 MB drive, which the list "
     "has not: the nearest is the 1.44 MB drive, with whose media the BIOS reads it\n"
     "diskette_b=2: 1.2MB  5.25 INCH DISK  # {F}:10: fdd_02_type = 525_2qd; a 720 KB 5.25-inch drive, "
     "which the list has not: the nearest is the 80-track 1.2 MB drive\n"
     "fixed_disk_c=10: TYPE 10  # {F}:16: hdd_02_parameters = 17, 3, 820, -1, mfm\n"
     "fixed_disk_d=6: TYPE 6  # {F}:13: hdd_01_parameters = 17, 4, 615, -1, mfm; also fits type 2, 25, 39\n",
     "base_memory_kb=640 extended_memory_kb=0 diskette_a=4 diskette_b=2 fixed_disk_c=10 fixed_disk_d=6", {}},
    {"86box_defaults", "[Machine]\nmachine = ibmat\n",
     "base_memory_kb left as it is  # {F}: no mem_size; 86Box takes its machine's default, not known "
     "here: the item is left as it is\n"
     "extended_memory_kb left as it is  # {F}: no mem_size; 86Box takes its machine's default, not "
     "known here: the item is left as it is\n"
     "diskette_a=1: 360KB  5.25 INCH DISK  # {F}: no fdd_01_type; 86Box's default, a 5.25-inch 360 KB drive\n"
     "diskette_b=1: 360KB  5.25 INCH DISK  # {F}: no fdd_02_type; 86Box's default, a 5.25-inch 360 KB drive\n"
     "fixed_disk_c=0: NOT INSTALLED  # {F}: no disk (hdd_NN_parameters); 86Box has no disk there\n"
     "fixed_disk_d=0: NOT INSTALLED  # {F}: no second disk (hdd_NN_parameters); 86Box has no disk there\n",
     "diskette_a=1 diskette_b=1 fixed_disk_c=0 fixed_disk_d=0", {}},
    {"86box_nearest_drives_and_an_ide_disk_no_type_fits",
     "[Machine]\nmem_size = 384\n[Floppy and CD-ROM drives]\nfdd_01_type = 35_2hd_nec\n"
     "fdd_02_type = 525_1dd\n[Hard disks]\nhdd_01_parameters = 63, 16, 1024, 0, ide\n"
     "hdd_01_ide_channel = 0:0\nhdd_02_parameters = 17, 4, 615, 0, scsi\n",
     "base_memory_kb=256: 0100H (256) KB  # {F}:2: mem_size = 384; 128 KB below 640 KB cut: the list "
     "takes 256, 512 or 640\n"
     "extended_memory_kb=0: DOES NOT EXIST  # {F}:2: mem_size = 384\n"
     "diskette_a=4: 1.4MB  3.5  INCH DISK  # {F}:4: fdd_01_type = 35_2hd_nec; a 1.25/1.44 MB drive: the "
     "BIOS uses it as the 1.44 MB drive, without the 1.25 MB media\n"
     "diskette_b=1: 360KB  5.25 INCH DISK  # {F}:5: fdd_02_type = 525_1dd; a single-sided 5.25-inch "
     "drive, which the list has not: its 160/180 KB media read as in the 360 KB drive\n"
     "fixed_disk_c left as it is  # {F}:7: hdd_01_parameters = 63, 16, 1024, 0, ide; 1024 cylinders, 16 "
     "heads, 63 sectors a track: every type has 17 sectors a track, so none fits; the item is left as "
     "it is: a BIOS that finds its disks by type cannot use this disk, and 86Box's emulated BIOS is "
     "one: give the disk a type's geometry\n"
     "fixed_disk_d=0: NOT INSTALLED  # {F}: no second disk (hdd_NN_parameters); 86Box has no disk there\n",
     "base_memory_kb=256 extended_memory_kb=0 diskette_a=4 diskette_b=1 fixed_disk_d=0", {}},
    {"86box_every_other_drive_and_precompensation",
     "[Floppy and CD-ROM drives]\nfdd_01_type = 525_2hd_dualrpm\nfdd_02_type = 35_1dd\n[Hard disks]\n"
     "hdd_01_parameters = 17, 4, 615, 0, ide\n[Machine]\nmem_size = 16384\n",
     "base_memory_kb=640: 0280H (640) KB  # {F}:7: mem_size = 16384\n"
     "extended_memory_kb=15360: (15360) KB  # {F}:7: mem_size = 16384\n"
     "diskette_a=2: 1.2MB  5.25 INCH DISK  # {F}:2: fdd_01_type = 525_2hd_dualrpm; a dual-speed 1.2 MB "
     "drive: the BIOS uses it as the 1.2 MB drive\n"
     "diskette_b=3: 720KB  3.5  INCH DISK  # {F}:3: fdd_02_type = 35_1dd; a single-sided 3.5-inch drive, "
     "which the list has not: its 360 KB media read as in the 720 KB drive\n"
     "fixed_disk_c=25: TYPE 25  # {F}:5: hdd_01_parameters = 17, 4, 615, 0, ide; also fits type 2, 6, 39\n"
     "fixed_disk_d=0: NOT INSTALLED  # {F}: no second disk (hdd_NN_parameters); 86Box has no disk there\n",
     "base_memory_kb=640 extended_memory_kb=15360 diskette_a=2 diskette_b=3 fixed_disk_c=25 fixed_disk_d=0", {}},
    {"86box_plain_drives", "[Floppy and CD-ROM drives]\nfdd_01_type = 35_2hd\nfdd_02_type = none\n",
     "base_memory_kb left as it is  # {F}: no mem_size; 86Box takes its machine's default, not known "
     "here: the item is left as it is\n"
     "extended_memory_kb left as it is  # {F}: no mem_size; 86Box takes its machine's default, not "
     "known here: the item is left as it is\n"
     "diskette_a=4: 1.4MB  3.5  INCH DISK  # {F}:2: fdd_01_type = 35_2hd\n"
     "diskette_b=0: NOT INSTALLED  # {F}:3: fdd_02_type = none\n"
     "fixed_disk_c=0: NOT INSTALLED  # {F}: no disk (hdd_NN_parameters); 86Box has no disk there\n"
     "fixed_disk_d=0: NOT INSTALLED  # {F}: no second disk (hdd_NN_parameters); 86Box has no disk there\n",
     "diskette_a=4 diskette_b=0 fixed_disk_c=0 fixed_disk_d=0", {}},
    {"pcem_two_disks", "model = ibmat\nmem_size = 2048\ndrive_a_type = 7\ndrive_b_type = 6\n"
     "hdc_sectors = 17\nhdc_heads = 5\nhdc_cylinders = 977\nhdc_fn = c.img\nhdd_sectors = 17\n"
     "hdd_heads = 7\nhdd_cylinders = 733\n",
     "base_memory_kb=640: 0280H (640) KB  # {F}:2: mem_size = 2048\n"
     "extended_memory_kb=1024: (1024) KB  # {F}:2: mem_size = 2048\n"
     "diskette_a=4: 1.4MB  3.5  INCH DISK  # {F}:3: drive_a_type = 7; a 2.88 MB drive, which the list has "
     "not: the nearest is the 1.44 MB drive, with whose media the BIOS reads it\n"
     "diskette_b=4: 1.4MB  3.5  INCH DISK  # {F}:4: drive_b_type = 6; a three-mode drive: the BIOS uses it "
     "as the 1.44 MB drive, without the 1.2 MB media\n"
     "fixed_disk_c=17: TYPE 17  # {F}:5: hdc_sectors = 17, hdc_heads = 5, hdc_cylinders = 977; also fits type 32\n"
     "fixed_disk_d=14: TYPE 14  # {F}:9: hdd_sectors = 17, hdd_heads = 7, hdd_cylinders = 733; also fits type 21\n",
     "base_memory_kb=640 extended_memory_kb=1024 diskette_a=4 diskette_b=4 fixed_disk_c=17 fixed_disk_d=14", {}},
    {"pcem_indexes_and_missing_keys", "model = ibmat\ndrive_a_type = 4\ndrive_b_type = 3\nmem_size = 512\n"
     "hdc_sectors = 17\nhdc_heads = 3\n",
     "base_memory_kb=512: 0200H (512) KB  # {F}:4: mem_size = 512\n"
     "extended_memory_kb=0: DOES NOT EXIST  # {F}:4: mem_size = 512\n"
     "diskette_a=3: 720KB  3.5  INCH DISK  # {F}:2: drive_a_type = 4\n"
     "diskette_b=2: 1.2MB  5.25 INCH DISK  # {F}:3: drive_b_type = 3; a dual-speed 1.2 MB drive: the BIOS "
     "uses it as the 1.2 MB drive\n"
     "fixed_disk_c=0: NOT INSTALLED  # {F}: no hdc_cylinders; PCem has no disk there\n"
     "fixed_disk_d=0: NOT INSTALLED  # {F}: no hdd_cylinders; PCem has no disk there\n",
     "base_memory_kb=512 extended_memory_kb=0 diskette_a=3 diskette_b=2 fixed_disk_c=0 fixed_disk_d=0", {}},
    {"pcem_nothing_stated", "model = ibmat\n",
     "base_memory_kb left as it is  # {F}: no mem_size; PCem takes its machine's default, not known here: "
     "the item is left as it is\n"
     "extended_memory_kb left as it is  # {F}: no mem_size; PCem takes its machine's default, not known "
     "here: the item is left as it is\n"
     "diskette_a left as it is  # {F}: no drive_a_type; PCem's default drive is not known here: the item "
     "is left as it is\n"
     "diskette_b left as it is  # {F}: no drive_b_type; PCem's default drive is not known here: the item "
     "is left as it is\n"
     "fixed_disk_c=0: NOT INSTALLED  # {F}: no hdc_cylinders; PCem has no disk there\n"
     "fixed_disk_d=0: NOT INSTALLED  # {F}: no hdd_cylinders; PCem has no disk there\n",
     "fixed_disk_c=0 fixed_disk_d=0", {}},
};

// Splits at any run of white space, so repeated blanks give no empty words and an empty text gives
// an empty list.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string w; in >> w;) result.push_back(w);
    return result;
}

// Holds no state of its own; it exists to give the parameterised test its row type. Each row runs
// in a fresh instance and makes its own folder.
class EmulatorMatch : public ::testing::TestWithParam<MatchCase> {};

// Two images are made from nothing, one by --match and one by --set, and the second is patched
// with the row's registers to become the expected one. The --set path thus serves as the reference
// for how items are encoded, and the table needs no raw bytes for them.
TEST_P(EmulatorMatch, MakesTheImageThatTheSameSettingsMakeAndSaysWhereEachCameFrom) {
    const MatchCase& c = GetParam();
    TempDir dir;
    ::setenv("ATSETUP_TEST_IMAGE", "b.img", 1);
    writeFile(dir.file("more.rc"), std::vector<uint8_t>{});
    // Read by the row that has an #include. Its megs: 3 comes after that row's own megs:2 and
    // wins, so extended memory is 3072 - 1024 = 2048 KB. The variable is set above, yet the
    // printed line must still show its name and not its value.
    const std::string more = "megs: 3\nfloppyb: 720k=$ATSETUP_TEST_IMAGE\n";
    writeFile(dir.file("more.rc"), std::vector<uint8_t>(more.begin(), more.end()));
    // Rows of all three formats use this one name, so the format has to be found from the content
    // and not from the file's name.
    const std::string config = dir.file("machine.cfg");
    const std::string text = replaced(c.text, "{D}", dir.path());
    writeFile(config, std::vector<uint8_t>(text.begin(), text.end()));

    const std::string matched = dir.file("matched.nvr");
    // No --chipset is given here on purpose: the choice of board is left to the program, and the
    // notice checked below tells which one it took.
    const Result run = settingsRun({"--cmos", matched, "--match", config});
    // Fatal, because the image read further down exists only if this run succeeded.
    ASSERT_EQ(run.status, 0) << run.err;
    // The whole output is compared, so an extra, missing or reordered line fails the row.
    EXPECT_EQ(run.out, replaced(replaced(c.lines, "{F}", config), "{D}", dir.path()) +
                           "atsetup: configuration saved to " + matched + ".\n");
    EXPECT_NE(run.err.find("opened on the board whose chipset ports float"), std::string::npos) << run.err;

    // The board is named here to be the one --match chose by itself. The comparison reaches to the
    // end of the image, and a board with a chipset page would fill 40h-7Fh differently.
    std::vector<std::string> set = {"--chipset", "floating", "--cmos", dir.file("set.nvr")};
    for (const std::string& s : words(c.same)) {
        set.push_back("--set");
        set.push_back(s);
    }
    const Result same = settingsRun(set);
    ASSERT_EQ(same.status, 0) << same.err;
    // A copy, since the registers are written into it next. The dereference relies on the exit
    // status asserted just before.
    std::vector<uint8_t> expected = *readFile(dir.file("set.nvr"));
    // The registers in the table lie from 30h to 3Dh, outside the range 10h-2Dh that the standard
    // checksum covers, so 2Eh/2Fh stay right without being worked out again.
    for (const auto& [index, value] : c.registers) expected[index] = value;
    const std::vector<uint8_t> image = *readFile(matched);
    // Must come before the iterators below, which step 0Eh bytes into the image, and before the
    // fixed indexes up to 2Fh.
    ASSERT_EQ(image.size(), 128u);
    // 00h-0Dh are left out because they are the clock and its control registers: the two images
    // are made one after the other, and the seconds may differ between them.
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 0x0E, image.end()),
              std::vector<uint8_t>(expected.begin() + 0x0E, expected.end()));
    // The next start reports nothing: no diagnostic bit, the checksum holds.
    EXPECT_EQ(image[0x0E], 0);
    // Thirty bytes add up to at most 30 * 255 = 7650, so the sum cannot outgrow the two checksum
    // bytes.
    unsigned sum = 0;
    for (int i = 0x10; i <= 0x2D; ++i) sum += image[i];
    // The checksum has its high byte first, at 2Eh, unlike the memory sizes at 30h/31h, which have
    // the low byte first. A sum of 0123h is stored as 2Eh=01h and 2Fh=23h.
    EXPECT_EQ(sum & 0xFFFF, static_cast<unsigned>(image[0x2E] << 8 | image[0x2F]));
}

// The generator names each test after its row, so that a failure or a --gtest_filter shows the
// case and not an index.
INSTANTIATE_TEST_SUITE_P(Formats, EmulatorMatch, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Configurations --match refuses: status 2, one line, no image made and an
// existing one left as it was.
struct RefusedCase {
    const char* name;
    // A std::string and not a pointer, because one row holds NUL bytes. That row states its
    // length, 4 + 3 + 3 + 8 = 18, so that the text behind the zeros is kept and the file still
    // contains a line that a Bochs configuration could have.
    std::string text;   // {D}: the test's folder
    // The complete rest of the line, compared exactly. Where the fault is in a given line, its
    // number follows the file's name, counted from 1.
    const char* error;  // after "atsetup: --match "; {F} is the file, {D} the folder
};

// The rows cover the three formats and files that are none of them. The Bochs rows also cover its
// #include and its environment variables: ATSETUP_UNSET_VARIABLE must not be set in the
// environment the tests run in.
const RefusedCase kRefused[] = {
    {"another_format", "[sdl]\nfullscreen=false\n[dosbox]\nmemsize=16\n",
     "{F}: no emulator configuration this program knows (a bochsrc, an 86Box or a PCem .cfg)"},
    {"not_text", std::string("\x7f" "ELF\x02\x01\x01\0\0\0megs: 4\n", 18),
     "{F}: not text, so no emulator configuration"},
    {"empty", "", "{F}: no emulator configuration this program knows (a bochsrc, an 86Box or a PCem .cfg)"},
    {"bochs_unknown_drive_type", "floppya: 1_44=a.img, type=1_22\n",
     "{F}:1: type=1_22 is no drive type Bochs knows (2_88, 1_44, 1_2, 720k, 360k or none)"},
    {"bochs_unset_variable", "megs: 4\nfloppya: 1_44=${ATSETUP_UNSET_VARIABLE}/a.img\n",
     "{F}:2: $ATSETUP_UNSET_VARIABLE is not set (Bochs stops on it too)"},
    {"bochs_missing_include", "megs: 4\n#include {D}/nothere.rc\n",
     "{F}:2: #include {D}/nothere.rc: No such file or directory"},
    {"bochs_include_loop", "megs: 4\n#include {D}/machine.cfg\n",
     "{F}:2: #include {F}: included too deeply"},
    {"bochs_disk_geometry_not_a_number", "ata0-master: type=disk, cylinders=many, heads=4, spt=17\n",
     "{F}:1: cylinders=many is not a number"},
    {"bochs_bad_size", "megs: lots\n", "{F}:1: lots is not a size in MB"},
    {"bochs_unknown_boot_device", "boot: network\n",
     "{F}:1: network is no boot device Bochs knows (floppy, disk or cdrom)"},
    {"86box_unknown_drive", "[Floppy and CD-ROM drives]\nfdd_01_type = 8inch\n",
     "{F}:2: 8inch is no drive type 86Box knows"},
    {"86box_short_disk", "[Hard disks]\nhdd_01_parameters = 17, 4, 615\n",
     "{F}:2: takes spt, hpc, tracks, wp, bus"},
    {"86box_disk_geometry_not_numbers", "[Hard disks]\nhdd_01_parameters = 17, four, 615, 0, ide\n",
     "{F}:2: spt, hpc, tracks and wp are numbers"},
    {"86box_bad_memory", "[Machine]\nmem_size = -4\n", "{F}:2: -4 is not a size in KB"},
    {"pcem_disk_geometry_not_a_number", "model = ibmat\nhdc_sectors = 17\nhdc_heads = four\n",
     "{F}:3: four is not a number"},
    {"pcem_bad_index", "model = ibmat\ndrive_a_type = 9\n",
     "{F}:2: 9 is no drive index PCem knows (0-7)"},
};

// Separate from the other fixture because a refused row has another type: it carries an error in
// place of lines and registers.
class RefusedMatch : public ::testing::TestWithParam<RefusedCase> {};

// Each row runs twice, on a missing image and on a valid one, since a refusal must neither create
// the file nor touch it.
TEST_P(RefusedMatch, SaysWhyInOneLineAndWritesNothing) {
    const RefusedCase& c = GetParam();
    TempDir dir;
    // The name is part of the include-loop row: its text includes {D}/machine.cfg, which is this
    // very file. Under another name the row would meet a missing file instead of a loop.
    const std::string config = dir.file("machine.cfg");
    const std::string text = replaced(c.text, "{D}", dir.path());
    writeFile(config, std::vector<uint8_t>(text.begin(), text.end()));
    // Ends in the only newline expected, so comparing it with all of the error output also proves
    // that nothing else was reported, such as the notice of the board.
    const std::string expected =
        "atsetup: --match " + replaced(replaced(c.error, "{F}", config), "{D}", dir.path()) + "\n";
    const Result missing = settingsRun({"--cmos", dir.file("new.nvr"), "--match", config});
    EXPECT_EQ(missing.status, portable::kExitError);
    EXPECT_EQ(missing.err, expected);
    // The items worked out before the faulty line must not have been printed either.
    EXPECT_EQ(missing.out, "");
    EXPECT_FALSE(readFile(dir.file("new.nvr")));
    const std::vector<uint8_t> before = host_test::validImage();
    writeFile(dir.file("old.nvr"), before);
    // The same configuration again, with the message already checked; here what counts is the
    // status and that the bytes stay the same.
    const Result existing = settingsRun({"--cmos", dir.file("old.nvr"), "--match", config});
    EXPECT_EQ(existing.status, portable::kExitError);
    // A file that had vanished would fail this too, since readFile's empty result does not equal a
    // vector.
    EXPECT_EQ(readFile(dir.file("old.nvr")), before);
}

INSTANTIATE_TEST_SUITE_P(Configurations, RefusedMatch, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EmulatorMatchRun, DryRunListsTheLinesAndTheRegistersAndWritesNothing) {
    TempDir dir;
    // A bochsrc usually has no extension; the name differs from the machine.cfg of the tables, and
    // the content is again recognised.
    const std::string config = dir.file("bochsrc"), text = "megs: 4\nfloppya: 720k=a.img\n";
    writeFile(config, std::vector<uint8_t>(text.begin(), text.end()));
    const Result run = settingsRun({"--cmos", dir.file("new.nvr"), "--match", config, "--dry-run"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("diskette_a=3: 720KB  3.5  INCH DISK  # " + config + ":2: floppya: 720k=a.img\n"),
              std::string::npos) << run.out;
    // The first and the last occurrence must be at different places, so 3Dh has to appear at least
    // twice. No occurrence at all also fails, since both searches then return npos.
    EXPECT_NE(run.out.find("3Dh"), run.out.rfind("3Dh")) << "the line and the register list: " << run.out;
    EXPECT_FALSE(readFile(dir.file("new.nvr")));
}

// Three rows join --match with another way of running the program, and the last one lacks the file
// that --match takes. None names an image, as the refusal is about the command line itself.
TEST(EmulatorMatchRun, TheOptionGoesAlone) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--match", "x", "--show"}, {"--match", "x", "--set", "diskette_a=1"},
             {"--match", "x", "--keys", "Z"}, {"--match"}}) {
        const Result run = settingsRun(args);
        // Shows the option that clashes, at index 2. The row with a single argument has no such
        // index: 2 % 1 = 0 shows --match itself.
        EXPECT_EQ(run.status, portable::kExitError) << args[2 % args.size()];
        EXPECT_NE(run.err.find("--match"), std::string::npos) << run.err;
    }
}

// The board's processor class picks the type pages: 925 cylinders and 7 heads
// are type 24 on an 80386 board with the chipset, and no type on the 80286's
// pages, which a board without the chipset shows whatever its processor.
TEST(EmulatorMatchRun, TheBoardsTypePagesGiveTheType) {
    TempDir dir;
    const std::string config = dir.file("86box.cfg");
    // In the order sectors, heads, cylinders. The same file serves both runs, so the board alone
    // makes the difference between them.
    const std::string text = "[Hard disks]\nhdd_01_parameters = 17, 7, 925, 0, mfm\n";
    writeFile(config, std::vector<uint8_t>(text.begin(), text.end()));
    // Both options are needed: the processor picks the pages, but they are shown only with the
    // chipset.
    const Result on386 = settingsRun({"--cmos", dir.file("386.nvr"), "--cpu", "386", "--chipset",
                                      "extended", "--match", config});
    ASSERT_EQ(on386.status, 0) << on386.err;
    EXPECT_NE(on386.out.find("fixed_disk_c=24: TYPE 24  # " + config + ":2: hdd_01_parameters = "
                             "17, 7, 925, 0, mfm\n"), std::string::npos) << on386.out;
    // On an AT the drive's half of byte 12h has room for types up to 14; a larger one goes whole
    // into a byte of its own, 19h for drive C.
    EXPECT_EQ((*readFile(dir.file("386.nvr")))[0x19], 24);
    // Still an 80386, but without --chipset the new image is opened on the board whose ports
    // float, so the 80286's pages apply and the item is left alone.
    const Result floating = settingsRun({"--cmos", dir.file("286.nvr"), "--cpu", "386", "--match", config});
    ASSERT_EQ(floating.status, 0) << floating.err;
    // Matched up to the reason; the advice that may follow on the same line is not compared.
    EXPECT_NE(floating.out.find("fixed_disk_c left as it is  # " + config + ":2: hdd_01_parameters = "
                                "17, 7, 925, 0, mfm; 925 cylinders, 7 heads, 17 sectors a track: no "
                                "type of this board's tables has that geometry"), std::string::npos)
        << floating.out;
}

// An emulator's file: the standard area valid, 40h-7Fh the emulated BIOS's own
// (no valid chipset page).
std::vector<uint8_t> emulatorsFile() {
    std::vector<uint8_t> image = host_test::validImage();
    // Since 7 is odd, the 64 bytes all get different values (40h becomes C3h, 41h becomes CAh), so
    // a byte cleared, moved or swapped would show. The standard checksum covers 10h-2Dh and is not
    // upset by this.
    for (std::size_t i = 0x40; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
    // Must follow the loop, which left C3h here: with bit 7 set the file would not be the one
    // these tests need.
    image[0x40] = 0x13;  // bit 7 clear: no chipset page
    return image;
}

// A copy of 40h to the end, 64 bytes of a 128-byte image. The image must have at least 40h bytes,
// or the first iterator is out of range.
std::vector<uint8_t> upperHalf(const std::vector<uint8_t>& image) {
    return {image.begin() + 0x40, image.end()};
}

// Three runs on one file, in an order that matters: the last one gives the image a chipset page,
// after which it would no longer pass for an emulator's file.
TEST(EmulatorsFile, OpenedByNameWithoutChipsetKeeps40hTo7Fh) {
    TempDir dir;
    const std::string image = dir.file("bochs.cmos");
    writeFile(image, emulatorsFile());
    const Result set = settingsRun({"--cmos", image, "--set", "diskette_a=3"});
    ASSERT_EQ(set.status, 0) << set.err;
    // Takes the first line with its newline and ignores what follows. Without a newline, npos + 1
    // is 0 and the empty string fails the comparison.
    EXPECT_EQ(set.err.substr(0, set.err.find('\n') + 1),
              "atsetup: " + image + ": its standard area is valid and it has no chipset page, as an "
              "emulator's file, so it is opened on the board whose chipset ports float (--chipset "
              "floating) and 40h-7Fh stay as they are; --chipset extended gives the image a chipset page\n");
    const std::vector<uint8_t> after = *readFile(image);
    // Drive A is the high half of byte 10h and drive B the low half, hence the shift. The value is
    // the one given to --set, so the change was made while the upper half stayed.
    EXPECT_EQ(after[0x10] >> 4, 3);
    EXPECT_EQ(upperHalf(after), upperHalf(emulatorsFile()));
    // Run on the file as the first run saved it, which shows that the saved image is still taken
    // for an emulator's.
    const Result show = settingsRun({"--cmos", image, "--show"});
    EXPECT_NE(show.out.find("# chipset page (40h-7Fh): not used on this board"), std::string::npos) << show.out;
    // Named, the board is the one given.
    ASSERT_EQ(settingsRun({"--cmos", image, "--chipset", "extended", "--set", "diskette_a=4"}).status, 0);
    // An explicit --chipset overrides what the file looks like, and the board then writes its own
    // page over the emulator's bytes.
    EXPECT_NE(upperHalf(*readFile(image)), upperHalf(emulatorsFile()));
}

// A setting the menu on that board does not have is a usage error: its line
// alone, without the notice of the board, and the file as it was.
struct RefusedName {
    const char* setting;
    // Only the beginning of the message; what follows depends on the menu of the board.
    const char* error;
};

// Two ways to be refused: a name the program does not know at all, and a name it knows but whose
// item the floating board's menu does not have.
constexpr RefusedName kRefusedNames[] = {
    {.setting = "disketteA=4", .error = "atsetup: --set: unknown setting 'disketteA'; the settings here: "},
    {.setting = "bank01=0", .error = "atsetup: --set: 'bank01' is not an item of "},
};

TEST(EmulatorsFile, ASettingNotOnTheMenuIsRefusedWithoutTheNotice) {
    for (const RefusedName& row : kRefusedNames) {
        SCOPED_TRACE(row.setting);
        TempDir dir;
        const std::string image = dir.file("bochs.cmos");
        writeFile(image, emulatorsFile());
        // The valid setting comes first, so the unchanged file at the end proves that nothing is
        // saved when a later setting on the same command line is refused.
        const Result set = settingsRun({"--cmos", image, "--set", "diskette_a=3", "--set", row.setting});
        EXPECT_NE(set.status, 0);
        EXPECT_EQ(set.err.rfind(row.error, 0), 0u) << set.err;
        // The first newline must be the last character, which means exactly one line. Empty output
        // would slip through, as size() - 1 then wraps round to npos, but the check of the
        // beginning has already failed by then.
        EXPECT_EQ(set.err.find('\n'), set.err.size() - 1) << set.err;
        EXPECT_EQ(*readFile(image), emulatorsFile());
    }
}

TEST(EmulatorsFile, ABatchRunWithoutChipsetKeeps40hTo7Fh) {
    TempDir dir;
    const std::string image = dir.file("86box.nvr");
    writeFile(image, emulatorsFile());
    // F picks the drive A item and 3 its new value. The three Enters take the value, confirm the
    // change and answer the reset message, the same steps that the terminal test below takes one
    // at a time.
    const auto run = host_test::runAtsetup({"--cmos", image, "--keys", "{Esc}F3{Enter}{Enter}{Enter}"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Unlike a refused setting, a run that goes through does report the board it chose.
    EXPECT_NE(run.err.find("opened on the board whose chipset ports float"), std::string::npos) << run.err;
    const std::vector<uint8_t> after = *readFile(image);
    EXPECT_EQ(after[0x10] >> 4, 3);
    EXPECT_EQ(upperHalf(after), upperHalf(emulatorsFile()));
}

// The same change as in the batch run, made on a live screen. Each key waits until the screen it
// belongs to is up, because the program draws on its own time and a key sent early could reach the
// wrong prompt.
TEST(EmulatorsFile, OnTheTerminalWithoutChipsetKeeps40hTo7Fh) {
    if (!host_test::tmuxAvailable()) GTEST_SKIP() << "tmux is missing";
    TempDir dir;
    const std::string image = dir.file("pcem.nvr");
    writeFile(image, emulatorsFile());
    host_test::Pane pane(dir, 80, 25, "--cmos " + image);
    ASSERT_TRUE(host_test::eventually([&] { return pane.shows("<Z>  EXIT"); })) << pane.capture();
    pane.type("F");
    ASSERT_TRUE(host_test::eventually([&] { return pane.shows("DISK TYPE ="); })) << pane.capture();
    pane.type("3");
    pane.send("Enter");
    // The menu line shows the new drive, so the value was taken before the next Enter is sent as
    // the confirmation.
    ASSERT_TRUE(host_test::eventually([&] { return pane.shows("720KB"); })) << pane.capture();
    pane.send("Enter");  // the confirmation, then the commit and restart
    ASSERT_TRUE(host_test::eventually([&] { return pane.shows("TO RESET THE SYSTEM"); }))
        << pane.capture();
    pane.send("Enter");
    // The status and the file may be read only once the program has ended; before that the save
    // might not be complete.
    ASSERT_TRUE(pane.waitForExit()) << pane.capture();
    EXPECT_EQ(pane.exitStatus(), 0);
    const std::vector<uint8_t> after = *readFile(image);
    EXPECT_EQ(after[0x10] >> 4, 3);
    EXPECT_EQ(upperHalf(after), upperHalf(emulatorsFile()));
}

// The emulator's treatment needs both a valid standard area and an image given by name. Each half
// of this test takes away one of the two and expects no notice and a rewritten upper half.
TEST(EmulatorsFile, AFileFailingTheStandardCheckAndTheDefaultImageOpenAsBefore) {
    TempDir dir;
    std::vector<uint8_t> damaged = emulatorsFile();
    // Inverting all bits of the checksum's low byte is certain to change it, whatever it was, so
    // the standard check must fail while the data itself stays intact.
    damaged[0x2F] ^= 0xFF;
    writeFile(dir.file("damaged.nvr"), damaged);
    const Result set = settingsRun({"--cmos", dir.file("damaged.nvr"), "--set", "diskette_a=3"});
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.err.find("chipset ports float"), std::string::npos) << set.err;
    EXPECT_NE(upperHalf(*readFile(dir.file("damaged.nvr"))), upperHalf(damaged));

    const std::string state = dir.file("state");
    // mkdir makes one level at a time, so the state folder has to come before the atsetup folder
    // within it.
    ASSERT_EQ(::mkdir(state.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((state + "/atsetup").c_str(), 0700), 0);
    // The same bytes that are recognised when the file is named; here they sit at the default
    // place, so the path alone makes the difference.
    writeFile(state + "/atsetup/cmos.bin", emulatorsFile());
    // Without --cmos the program finds its image under XDG_STATE_HOME, which points into the
    // test's folder so that the user's own image is not touched.
    const auto run = host_test::runAtsetup({"--set", "diskette_a=3"}, "/dev/null",
                                           {{"XDG_STATE_HOME", state.c_str()}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("chipset ports float"), std::string::npos) << run.err;
    EXPECT_NE(upperHalf(*readFile(state + "/atsetup/cmos.bin")), upperHalf(emulatorsFile()));
}

}  // namespace

/*
 * Checks the file type table from the outside: an expected copy of its rows is compared with what
 * the lookups by id, extension, description and model class return. The order of the copy matters
 * as much as its values, because several types share an extension and the earliest row answers for
 * it. Other tests cover the derived results: canonical types, filter strings, the exchange list,
 * image callbacks and the comparison with outside id sources. The tests share one table for the
 * life of the process, and one of them gives a row a new extension, so the expectations for that
 * row must hold both before and after the change.
 */
#include "fileaccess/ftype.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "basictk/ctmemmgr/xar.h"
#include "hfz_test_util.h"

namespace {

// One row as the lookups should return it. The members are filled by position in the table below,
// so moving a member here shifts the meaning of the values in every initializer.
struct Expected {
  // Unique across the table, and not always positive: -5, -7 and -1 are real rows. The -1 row
  // doubles as the answer for unknown ids.
  int id;
  const char* extension;  // "" for the rows whose extension is set at run time
  const char* description;
  // 32 in most rows and also the answer for an unknown id; rows such as 134 (80) or -5 (260)
  // differ, so a lookup that fell back to the default row would show up on them.
  int max_name_len;
  // -1 means no model class. Zero is a real value, held by the sketch rows 11, 7 and 16, so it
  // must not be used as a test for "none".
  int model_class;
  int namelist_id;
  // nullptr and "" are kept apart here: rows without an image hold nullptr, and only the -1 row
  // holds an empty string. The image lookups treat both as having no image of their own.
  const char* image;
  // Several types may share one value, as 11, 7 and 16 share 3, so it does not identify a row.
  int ugc_type;
  // A set of bits, not an enumeration. Row 134 holds 6, which is 2 and 4 together: the any-name
  // check returns the 2 and the exchange-format check returns the 4.
  unsigned kind;
};

// Every row in table order, as the table's documentation lists it.
const Expected kRows[] = {
    {2, "PRT", "Part", 32, 1, 2, "prt_image", 1, 1},
    {10030, "PRT", "Concept Part", 32, 1, 2, nullptr, 0, 1},
    {1, "ASM", "Assembly", 32, 2, 4, "asm_image", 2, 1},
    {4, "DRW", "Drawing", 32, 3, 5, "drawing", 4, 1},
    {19, "LAY", "Layout", 32, 7, 6, "layout", 5, 1},
    {11, "SEC", "Sketch", 32, 0, 8, "sketch", 3, 1},
    {7, "SEC", "3D Sec", 32, 0, 8, "sketch", 3, 1},
    {16, "SEC", "Sketcher", 32, 0, 8, "sketch", 3, 1},
    {33, "FRM", "Format", 32, 3, 9, "format", 9, 1},
    {124, "INT", "Interchange (pre v.13)", 32, -1, -1, nullptr, 26, 1},
    {20, "INT", "Project", 32, -1, 7, nullptr, 6, 1},
    {70, "PRJ", "Old Project", 32, -1, -1, nullptr, 0, 1},
    {37, "MFG", "Manufacturing", 32, 9, 10, "mfg", 10, 1},
    {27, "GPH", "Group", 32, -1, 16, "udf", 8, 1},
    {160, "DSM", "User Symbol", 32, -1, -1, nullptr, 0, 0},
    {45, "SYM", "User Symbol", 32, -1, -1, nullptr, 0, 1},
    {47, "TOL", "Tool", 32, -1, -1, nullptr, 13, 0},
    {48, "MAC", "Machining", 32, -1, -1, nullptr, 14, 0},
    {78, "CDB", "Conf Param", 32, 9, -1, nullptr, 0, 0},
    {211, "BND", "Bend Table", 32, 1, -1, nullptr, 0, 0},
    {105, "REP", "Report", 32, 3, 11, "report", 19, 1},
    {99, "XCH", "Xhatch Style", 32, -1, -1, nullptr, 0, 0},
    {161, "DXH", "DXhatch Style", 32, -1, -1, nullptr, 0, 0},
    {111, "LGH", "Light", 32, -1, -1, nullptr, 0, 1},
    {112, "WFL", "Workflow", 32, -1, -1, nullptr, 0, 0},
    {113, "SUB", "Subform", 32, -1, -1, nullptr, 0, 0},
    {132, "IXF", "Index File", 32, -1, -1, nullptr, 0, 0},
    {116, "MRK", "Markup", 32, 11, 13, "markup", 22, 1},
    {119, "SCL", "Syscol", 32, -1, -1, nullptr, 0, 0},
    {121, "DGM", "Diagram", 32, 3, 14, "diagram", 23, 1},
    {122, "DFT", "Draft", 32, 3, 15, nullptr, 24, 1},
    {107, "MAT", "Material", 32, -1, -1, nullptr, 0, 0},
    {125, "SPL", "Spool", 32, -1, -1, nullptr, 0, 0},
    {126, "TRM", "Terminator", 32, -1, -1, nullptr, 0, 0},
    {128, "TBL", "Table Drawing", 32, -1, -1, nullptr, 28, 1},
    {162, "DTB", "Table Draft", 32, -1, -1, nullptr, 28, 0},
    {129, "PIC", "Picture", 32, -1, -1, nullptr, 56, 1},
    {130, "NCK", "NC Check", 32, -1, -1, nullptr, 0, 0},
    {134, "IGS", "IGES", 80, -1, -1, nullptr, 0, 6},
    {569, "EMN", "ECAD IDF", 66, -1, -1, nullptr, 0, 4},
    {570, "EVS", "ECAD VISULA", 66, -1, -1, nullptr, 0, 4},
    {571, "MDB", "ECAD ALLEGRO", 66, -1, -1, nullptr, 0, 4},
    {572, "EDN", "ECAD DAZIX", 66, -1, -1, nullptr, 0, 4},
    {573, "EMP", "ECAD Lib IDF", 66, -1, -1, nullptr, 0, 4},
    {574, "EVS", "ECAD Lib VISULA", 66, -1, -1, nullptr, 0, 4},
    {575, "MDF", "ECAD Lib ALLEGRO", 66, -1, -1, nullptr, 0, 4},
    {576, "EDP", "ECAD Lib DAZIX", 66, -1, -1, nullptr, 0, 4},
    {577, "MDC", "ECAD Pla ALLEGRO", 66, -1, -1, nullptr, 0, 0},
    {135, "SET", "SET", 32, -1, -1, nullptr, 0, 4},
    {136, "VDA", "VDA", 32, -1, -1, nullptr, 0, 4},
    {137, "DXF", "DXF", 32, -1, -1, nullptr, 0, 4},
    {560, "DWG", "DWG", 32, -1, -1, nullptr, 0, 4},
    {850, "TSH", "Larsith", 32, -1, -1, nullptr, 0, 4},
    {142, "IDX", "Idx", 32, -1, -1, nullptr, 0, 0},
    {148, "IMG", "Image", 32, -1, -1, nullptr, 0, 0},
    {96, "CBL", "Cable", 32, -1, -1, nullptr, 0, 0},
    {95, "CON", "Connector", 32, -1, -1, nullptr, 0, 0},
    {154, "PTB", "Pat Table", 32, -1, -1, nullptr, 0, 0},
    {157, "PCF", "Pcf", 32, -1, -1, nullptr, 0, 0},
    {170, "STK", "Line Stock", 32, -1, -1, nullptr, 0, 0},
    {754, "INS", "Insulation", 32, -1, -1, nullptr, 0, 0},
    {175, "PPL", "Pipe Line", 32, -1, -1, nullptr, 0, 0},
    {20316, "RSP", "Route Spool", 32, -1, -1, nullptr, 0, 0},
    {-5, "DIR", "Directory", 260, -1, -1, "UI dir closed image", 0, 2},
    {-7, "TPM", "Tool Param", 32, -1, -1, "mfg_tool", 0, 0},
    {692, "TPRM", "Tool Param", 32, -1, -1, "mfg_tool", 0, 0},
    {198, "NEU", "Neutral", 32, -1, -1, nullptr, 0, 4},
    {202, "CDM", "CADAM", 32, -1, -1, nullptr, 0, 4},
    {191, "PPR", "Print Table", 32, -1, -1, nullptr, 0, 0},
    {190, "SIT", "Site Table", 32, -1, -1, nullptr, 0, 0},
    {192, "MDB", "Mill Table", 32, -1, -1, nullptr, 0, 0},
    {199, "VYK", "Configure File", 32, -1, -1, nullptr, 0, 0},
    {236, "OLD", "Old Mail", 32, -1, -1, nullptr, 0, 0},
    {237, "NEW", "New Mail", 32, -1, -1, nullptr, 0, 0},
    {238, "DIF", "Dif Report", 32, -1, -1, nullptr, 0, 0},
    {255, "TTB", "Term Table", 32, -1, -1, nullptr, 0, 0},
    {301, "CDD", "CADAM Draft", 32, -1, -1, nullptr, 0, 0},
    {302, "LSL", "Linestyle", 32, -1, -1, nullptr, 0, 1},
    {303, "IPF", "Integr Proj", 32, -1, 17, nullptr, 39, 1},
    {322, "FEI", "FPP FEI", 32, -1, -1, nullptr, 0, 0},
    {323, "FES", "FPP FES", 32, -1, -1, nullptr, 0, 0},
    {324, "FMR", "FPP FMR", 32, -1, -1, nullptr, 0, 0},
    {325, "SYN", "CMDSYN", 32, -1, -1, nullptr, 0, 0},
    {328, "NCL", "CL File", 32, -1, -1, nullptr, 0, 0},
    {183, "DTL", "Drawing Setup", 32, -1, -1, nullptr, 0, 2},
    {341, "SNP", "Snapshot", 32, -1, -1, nullptr, 0, 0},
    {343, "STB", "Strip Table", 32, -1, -1, nullptr, 0, 0},
    {348, "MVC", "Diagram MVC Def", 32, -1, -1, "multi_view_comp", 0, 0},
    {370, "ROD", "Welding Rod", 32, -1, -1, nullptr, 0, 0},
    {753, "WPR", "Welding Process", 32, -1, -1, nullptr, 0, 0},
    {371, "WPR", "Welding Params", 32, -1, -1, nullptr, 0, 0},
    {374, "TPH", "Tool Path", 32, -1, -1, nullptr, 49, 1},
    {373, "HRN", "Subharness", 32, -1, -1, nullptr, 0, 0},
    {375, "PTY", "Beam Cross Sect Prop", 32, -1, -1, nullptr, 0, 0},
    {10017, "XPR", "Inst Part", 32, 1, 2, nullptr, 50, 1},
    {10016, "XAS", "Inst Assembly", 32, 2, 4, nullptr, 51, 1},
    {309, "XRP", "Solid Config", 32, -1, -1, nullptr, 52, 0},
    {412, "FMD", "FEM Model", 32, -1, -1, nullptr, 41, 0},
    {12910, "FMP", "FEM Mesh Part", 99, -1, -1, nullptr, 58, 2},
    {12911, "FMA", "FEM Mesh Assembly", 99, -1, -1, nullptr, 59, 2},
    {12912, "FRD", "FEM Mesh/Results", 99, -1, -1, nullptr, 60, 2},
    {12913, "MMP", "Strainwise Mesh Part", 99, -1, -1, nullptr, 0, 2},
    {12914, "MMA", "Strainwise Mesh Assembly", 99, -1, -1, nullptr, 0, 2},
    {12915, "MCD", "Strainwise/FEM Common DB", 99, -1, -1, nullptr, 0, 2},
    {414, "FNF", "FEM Neutral File", 32, -1, -1, nullptr, 0, 0},
    {424, "NAS", "FEM Nastran File", 32, -1, -1, nullptr, 0, 0},
    {425, "XDB", "FEM XDB File", 32, -1, -1, nullptr, 0, 0},
    {12900, "TMT", "Thermal Modeler Data", 32, -1, -1, nullptr, 0, 2},
    {415, "TAB", "Strainwise Table Data", 32, -1, -1, nullptr, 0, 0},
    {12930, "PBK", "Mechanism Playback File", 32, -1, -1, nullptr, 0, 2},
    {12931, "PBA", "Animation Playback File", 32, -1, -1, nullptr, 0, 2},
    {12932, "FRA", "Mechanism Frame File", 32, -1, -1, nullptr, 0, 2},
    {12933, "GRT", "Graph Tabular File", 32, -1, -1, nullptr, 0, 2},
    {9999, "DAT", "Dat file", 32, -1, -1, nullptr, 0, 0},
    {9000, "ZIP", "Zip file", 260, -1, -1, "UI file image", 0, 2},
    {421, "CDV", "CAV Deviation File", 32, -1, -1, nullptr, 0, 0},
    {422, "IBL", "CAV Ibl File", 32, -1, -1, nullptr, 0, 4},
    {423, "PTS", "CAV Pts File", 32, -1, -1, nullptr, 0, 4},
    {853, "VTX", "Vtx File", 32, -1, -1, nullptr, 0, 4},
    {854, "ACS", "ACS File", 32, -1, -1, nullptr, 0, 4},
    {535, "CGP", "Comp Group Def", 32, -1, -1, "component_group", 0, 0},
    {579, "MAP", "Appearance Map", 32, -1, -1, nullptr, 0, 0},
    {710, "DMT", "Appearance", 32, -1, -1, nullptr, 0, 0},
    {711, "DLG", "Light", 32, -1, -1, nullptr, 0, 0},
    {712, "DEN", "Environment", 32, -1, -1, nullptr, 0, 0},
    {580, "SHD", "Shaded Image", 32, -1, -1, nullptr, 0, 0},
    {586, "PS", "Postscript", 32, -1, -1, nullptr, 0, 0},
    {609, "HP2", "HPGL2", 32, -1, -1, nullptr, 0, 0},
    {20321, "HP", "HPGL", 32, -1, -1, nullptr, 0, 0},
    {202322, "GER", "GERBER", 32, -1, -1, nullptr, 0, 0},
    {611, "CAL", "Calcomp", 32, -1, -1, nullptr, 0, 0},
    {610, "VER", "Versatec", 32, -1, -1, nullptr, 0, 0},
    {587, "IMF", "QOR Image", 32, -1, -1, nullptr, 0, 0},
    {588, "TX1", "QOR Bumpmap", 32, -1, -1, nullptr, 0, 0},
    {589, "TX3", "QOR Color Texture", 32, -1, -1, nullptr, 0, 0},
    {590, "TX4", "QOR Decal", 32, -1, -1, nullptr, 0, 0},
    {591, "TGA", "TGA", 32, -1, -1, nullptr, 0, 0},
    {592, "PIC", "SHIMA-SEIKI", 32, -1, -1, nullptr, 0, 0},
    {593, "RGB", "RGB", 32, -1, -1, nullptr, 0, 0},
    {594, "RLA", "RLA", 32, -1, -1, nullptr, 0, 0},
    {595, "DRM", "Room", 32, -1, -1, nullptr, 0, 0},
    {618, "WLL", "Wall Textures", 32, -1, -1, nullptr, 0, 0},
    {619, "ENV", "Room Size", 32, -1, -1, nullptr, 0, 0},
    {596, "BIF", "Bif", 32, -1, -1, nullptr, 0, 0},
    {582, "EPS", "EPS ", 32, -1, -1, nullptr, 0, 0},
    {583, "BMP", "BMP ", 32, -1, -1, nullptr, 0, 0},
    {564, "PNG", "PNG", 32, -1, -1, nullptr, 0, 0},
    {539, "STP", "STEP", 32, -1, -1, nullptr, 0, 4},
    {537, "IGS", "Lemvra", 32, -1, -1, nullptr, 0, 0},
    {568, "FIA", "Fiat", 32, -1, -1, nullptr, 0, 0},
    {540, "NTR", "PATRAN", 32, -1, -1, nullptr, 0, 0},
    {541, "NTR", "Cosmos", 32, -1, -1, nullptr, 0, 0},
    {543, "CT", "CATIA to/from File", 32, -1, -1, nullptr, 0, 4},
    {561, "IGS", "Kavrel", 32, -1, -1, nullptr, 0, 0},
    {548, "CAT", "CATIA Facets", 32, -1, -1, nullptr, 0, 0},
    {549, "STL", "STL", 32, -1, -1, nullptr, 0, 4},
    {550, "RCS", "RCS", 32, -1, -1, nullptr, 0, 0},
    {551, "IV", "Inventor", 32, -1, -1, nullptr, 0, 0},
    {552, "OBJ", "Wavefront", 32, -1, -1, nullptr, 0, 0},
    {553, "SLP", "Render", 32, -1, -1, nullptr, 0, 0},
    {554, "IGS", "Photo Render", 32, -1, -1, nullptr, 0, 0},
    {556, "UNV", "SuperTab", 32, -1, -1, nullptr, 0, 0},
    {557, "WRL", "VRML", 32, -1, -1, nullptr, 0, 4},
    {559, "PLT", "Plotter", 32, -1, -1, nullptr, 0, 0},
    {563, "TIF", "TIFF", 32, -1, -1, nullptr, 0, 0},
    {585, "TIF", "TIFF (Snapshot)", 32, -1, -1, nullptr, 0, 0},
    {547, "CGM", "CGM", 32, -1, -1, nullptr, 0, 4},
    {566, "JPG", "JPEG", 32, -1, -1, nullptr, 0, 0},
    {631, "MPG", "MPEG", 32, -1, -1, nullptr, 0, 0},
    {637, "NCS", "NC Strategy File", 32, -1, -1, nullptr, 0, 0},
    {567, "GIF", "GIF", 32, -1, -1, nullptr, 0, 0},
    {578, "BIN", "CADAM CPTR Neutral", 32, -1, -1, nullptr, 0, 4},
    {584, "WIN", "Window Customization", 32, -1, -1, nullptr, 0, 0},
    {20001, "MIL", "MFG PARAM", 32, -1, -1, "mfg_ascii", 0, 0},
    {20002, "TRN", "MFG PARAM", 32, -1, -1, "mfg_ascii", 0, 0},
    {20003, "DRL", "MFG PARAM", 32, -1, -1, "mfg_ascii", 0, 0},
    {20004, "AUX", "MFG PARAM", 32, -1, -1, "mfg_ascii", 0, 0},
    {20005, "CEL", "MFG PARAM", 32, -1, -1, "mfg_ascii", 0, 0},
    {20006, "OPR", "MFG PARAM", 32, -1, -1, "mfg_ascii", 0, 0},
    {20007, "MEA", "MFG PARAM", 32, -1, -1, "mfg_ascii", 0, 0},
    {20010, "CMD", "CL File", 32, -1, -1, nullptr, 0, 0},
    {20011, "SMT", "MFG PARAM", 32, -1, -1, nullptr, 0, 0},
    {20012, "EDM", "MFG PARAM", 32, -1, -1, nullptr, 0, 0},
    {10020, "JAR", "Java Class Archive", 32, -1, -1, "UI file image", 0, 2},
    {612, "NWF", "Neutral Wire List", 32, -1, -1, nullptr, 0, 0},
    {613, "VRT", "Variant Part", 32, -1, -1, nullptr, 0, 0},
    {614, "VSM", "Variant Assembly", 32, -1, -1, nullptr, 0, 0},
    {621, "GLX", "Glacio", 32, -1, -1, nullptr, 0, 0},
    {20014, "CLR", "Cavity Layout Rule", 32, -1, -1, nullptr, 0, 0},
    {450, "FRA", "Frames File", 32, -1, -1, nullptr, 0, 0},
    {627, "BWK", "Benchwise", 32, -1, -1, nullptr, 0, 0},
    {629, "GTM", "GeomToolModel", 32, -1, -1, nullptr, 0, 0},
    {700, "ADT", "Autodrilling Info", 32, -1, -1, nullptr, 0, 0},
    {20015, "APX", "Approach/Exit Strategy", 32, -1, -1, nullptr, 0, 0},
    {701, "XLS", "MS Excel", 32, -1, -1, nullptr, 0, 2},
    {20016, "CTR", "Catalog Rule", 32, -1, -1, nullptr, 0, 0},
    {20018, "NCD", "NC Alias", 32, -1, -1, nullptr, 0, 0},
    {20019, "RDL", "Radius Substitution", 32, -1, -1, nullptr, 0, 0},
    {20017, "WPO", "Workpiece Offsets", 32, -1, -1, nullptr, 0, 0},
    {20020, "TPL", "Toolpath Template", 32, -1, -1, nullptr, 0, 0},
    {20021, "TDA", "Toolpath Template Defaults", 32, -1, -1, nullptr, 0, 0},
    {636, "TAP", "G-Code File", 32, -1, -1, nullptr, 0, 0},
    {810, "GBF", "Vantiq Vis", 32, -1, -1, nullptr, 0, 0},
    {811, "ASC", "Tessmor", 81, -1, -1, nullptr, 0, 6},
    {821, "", "Tessmor (s.*)", 32, -1, -1, nullptr, 0, 0},
    {822, "", "Tessmor (*.she)", 32, -1, -1, nullptr, 0, 0},
    {812, "FACET", "XPatch", 32, -1, -1, nullptr, 0, 0},
    {813, "", "Shrinkwrap", 32, -1, -1, nullptr, 0, 0},
    {814, "", "Motion Envlp", 32, -1, -1, nullptr, 0, 0},
    {20323, "ASM", "External Simplified Rep", 32, -1, -1, nullptr, 0, 0},
    {815, "WRL", "Spanwalk", 32, -1, -1, nullptr, 0, 0},
    {816, "SAT", "ACIS File", 32, -1, -1, nullptr, 0, 4},
    {817, "XMT", "Parasolid", 32, -1, -1, nullptr, 0, 6},
    {800, "CCI", "Custom cycle Info", 32, -1, -1, nullptr, 0, 0},
    {545, "PDG", "PDGS to/from File", 32, -1, -1, nullptr, 0, 4},
    {1002, "", "CATIA Direct", 80, -1, -1, nullptr, 0, 6},
    {1006, "SESSION", "CATIA Session Direct", 80, -1, -1, nullptr, 0, 2},
    {546, "", "CATIA IIF", 32, -1, -1, nullptr, 0, 0},
    {1003, "", "Cadam Direct", 32, -1, -1, nullptr, 0, 0},
    {1005, "", "Draftix5", 20, -1, -1, nullptr, 0, 4},
    {1004, "", "Tablet", 32, -1, -1, nullptr, 0, 4},
    {650, "SOL", "POLTXT", 32, -1, -1, nullptr, 0, 4},
    {818, "NEU", "Kavrel", 32, -1, -1, nullptr, 0, 0},
    {819, "MODEL", "CATIA Direct", 80, -1, -1, nullptr, 0, 2},
    {555, "", "WWW", 32, -1, -1, nullptr, 0, 0},
    {638, "SPM", "Symbol Parameters", 32, -1, -1, nullptr, 0, 0},
    {820, "_PS", "SHIP-IT", 32, -1, -1, nullptr, 0, 0},
    {702, "SMD", "SMT Design Setup", 32, -1, -1, nullptr, 0, 0},
    {639, "XML", "XML", 32, -1, -1, nullptr, 0, 0},
    {832, "EXP", "CATIA Direct", 80, -1, -1, nullptr, 0, 2},
    {833, "G", "Obsidra File", 80, -1, -1, nullptr, 0, 0},
    {835, "IGES", "IGES", 80, -1, -1, nullptr, 0, 6},
    {836, "STEP", "STEP", 32, -1, -1, nullptr, 0, 4},
    {837, "X_T", "Parasolid", 32, -1, -1, nullptr, 0, 6},
    {838, "XMT_TXT", "Parasolid", 32, -1, -1, nullptr, 0, 6},
    {846, "AI", "Adobe Illustrator", 32, -1, -1, nullptr, 0, 6},
    {839, "X_B", "Parasolid", 32, -1, -1, nullptr, 0, 6},
    {840, "XMT_BIN", "Parasolid", 32, -1, -1, nullptr, 0, 6},
    {841, "X_N", "Parasolid", 32, -1, -1, nullptr, 0, 6},
    {842, "XMT_NEU", "Parasolid", 32, -1, -1, nullptr, 0, 6},
    {843, "DES", "Benchwise Direct", 80, -1, -1, nullptr, 0, 2},
    {844, "G01", "Obsidra Application File", 80, -1, -1, nullptr, 0, 2},
    {845, "G02", "Obsidra Application File", 80, -1, -1, nullptr, 0, 2},
    {1007, "", "Vistrel", 32, -1, -1, nullptr, 0, 0},
    {847, "HTML", "Web Page", 32, -1, -1, nullptr, 0, 2},
    {848, "HTM", "Web Page", 32, -1, -1, nullptr, 0, 2},
    {146, "TXT", "Text File", 32, -1, -1, nullptr, 0, 2},
    {1001, "", "PDGS Direct", 32, -1, -1, nullptr, 0, 6},
    {851, "FLD", "Server configuration", 32, -1, -1, nullptr, 0, 2},
    {852, "CFG", "Mdl Tree Config", 32, -1, -1, nullptr, 0, 2},
    {31100, "DXC", "Dbatch File", 32, -1, -1, nullptr, 0, 2},
    {-1, "", "All File", 32, -1, -1, "", 0, 0},
};

// Walks the expected rows once, comparing the fields by id, and collects for each extension the
// first id that carries it. A second pass then asks the extension lookup for those ids, which ties
// the lookup to the row order.
TEST(FileTypeTable, EveryRowReadsBackByIdAndExtension) {
  // Without this a row added to the table but not to the copy would go unnoticed, since the loop
  // visits only the copied rows. It is an ASSERT because the later checks mean little when the two
  // differ in length.
  ASSERT_EQ(sizeof kRows / sizeof kRows[0], static_cast<size_t>(OBJ_TYPE_ROW_COUNT));
  // Filled with emplace, which leaves an existing key alone, so the earliest row wins. For PRT,
  // row 2 is stored first and row 10030 changes nothing.
  std::map<std::string, int> first_of_extension;
  std::set<int> ids;
  for (const Expected& e : kRows) {
    SCOPED_TRACE(e.id);
    // insert reports false in its second member when the id is already there, so a repeated id
    // fails here even if both rows agree in every other field.
    EXPECT_TRUE(ids.insert(e.id).second) << "duplicate id";
    const ObjTypeRow* row = obj_type_get_row(e.id);
    // An id missing from the table yields the default row with type_id -1, so this comparison is
    // what tells a real hit from a miss. Stopping here avoids a run of misleading failures from
    // comparing the default row's fields.
    ASSERT_EQ(row->type_id, e.id);
    // These two rows take part in the run-time extension test, which leaves 821 holding "S" for
    // the rest of the process. Comparing them with "" would make this test depend on which of the
    // two runs first.
    if (e.id != 821 && e.id != 813) { EXPECT_STREQ(row->extension, e.extension); }
    EXPECT_STREQ(row->description, e.description);
    EXPECT_EQ(row->max_name_len, e.max_name_len);
    EXPECT_EQ(row->model_class, e.model_class);
    EXPECT_EQ(row->namelist_id, e.namelist_id);
    // The two cases are split so that a row meant to have no image must hold a null pointer, and
    // an empty string does not pass for it.
    if (e.image == nullptr)
      EXPECT_EQ(row->image_name, nullptr);
    else
      EXPECT_STREQ(row->image_name, e.image);
    EXPECT_EQ(row->ugc_type, e.ugc_type);
    EXPECT_EQ(row->kind, e.kind);
    // The -1 row can be fetched like the others but does not count as known, because it is also
    // what an unknown id receives.
    EXPECT_EQ(obj_type_is_known(e.id), e.id != -1);
    // Rows with an empty extension are left out: many rows share it, and a lookup of "" answers -1
    // rather than the first of them.
    if (e.extension[0] != '\0') first_of_extension.emplace(e.extension, e.id);
  }
  // Runs after the whole table has been read, so each extension is checked against its first row
  // only. Later rows with the same extension, such as 20323 for ASM, are expected to be
  // unreachable this way.
  for (const auto& [extension, id] : first_of_extension) {
    SCOPED_TRACE(extension);
    EXPECT_EQ(obj_type_from_extension_cached(extension.c_str()), id);
  }
}

// Pins down the shared extensions by hand, so a change of row order shows up even if the expected
// table was reordered along with the real one.
TEST(FileTypeTable, SharedExtensionsAnswerTheEarliestRow) {
  struct Case {
    const char* extension;
    int type;
  };
  // Position decides, not the smaller id: FRA gives 12932 although 450 also carries it, and WPR
  // gives 753 ahead of 371. Letter case is ignored. An empty extension gives -1, the id of the
  // "All File" row, while an unknown one gives -2, so callers can tell the two apart.
  const Case kCases[] = {
      {"ASM", 1},   {"EVS", 570}, {"FRA", 12932}, {"IGS", 134}, {"INT", 124},
      {"MDB", 571}, {"NEU", 198}, {"NTR", 540},   {"PIC", 129}, {"PRT", 2},
      {"SEC", 11},  {"TIF", 563}, {"WPR", 753},   {"WRL", 557}, {"prt", 2},
      {"pRt", 2},   {"", -1},     {"QQQ", -2},    {"XMT_TXT", 838}, {"xmt_txt", 838},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.extension);
    EXPECT_EQ(obj_type_from_extension_cached(c.extension), c.type);
  }
  // A null pointer counts as an unknown extension (-2), not as an empty one (-1), in the narrow
  // and the wide form alike.
  EXPECT_EQ(obj_type_from_extension_cached(nullptr), -2);
  EXPECT_EQ(obj_type_from_extension_w(nullptr), -2);
  EXPECT_EQ(obj_type_from_extension_w(u"drw"), 4);
  EXPECT_EQ(obj_type_has_extension_w(u"drw"), 1);
  // The empty string has a type (-1) in the lookup above, yet it does not count as an extension
  // the table has, so the two functions cannot stand in for each other.
  EXPECT_EQ(obj_type_has_extension_w(u""), 0);
  EXPECT_EQ(obj_type_has_extension_w(u"qqq"), 0);
  // Far longer than the longest extension in the table, which has seven characters. The lookup
  // must turn such a key down as unknown instead of cutting it to a length that might match or
  // overrunning a buffer.
  std::string long_key(300, 'A');
  EXPECT_EQ(obj_type_from_extension_cached(long_key.c_str()), -2);
}

// Unknown ids are answered from the -1 row, so the getters give its values: empty extension, "All
// File", length 32, model class -1. The known ids next to them show that the answers do depend on
// the id.
TEST(FileTypeTable, LookupsByIdAnswerTheDefaultForUnknownIds) {
  EXPECT_STREQ(obj_type_get_extension(99999), "");
  EXPECT_STREQ(obj_type_get_description(99999), "All File");
  // The one call here that tells an unknown id from a known one; the getters above return ordinary
  // looking defaults.
  EXPECT_EQ(obj_type_is_known(99999), 0);
  EXPECT_EQ(obj_type_get_max_name_len(99999), 32);
  EXPECT_EQ(obj_type_get_model_class(99999), -1);
  EXPECT_EQ(obj_type_get_max_name_len(134), 80);
  EXPECT_EQ(obj_type_get_max_name_len(2), 32);
  EXPECT_EQ(obj_type_get_file_ugc_type(2), 1);
  EXPECT_EQ(obj_type_get_file_ugc_type(129), 56);
  EXPECT_EQ(obj_type_get_namelist_id(1), 4);
  EXPECT_EQ(obj_type_is_foreign(2), 0);
  EXPECT_EQ(obj_type_is_foreign(134), 1);
  // The answer is the kind bit itself, 2 here and 4 in the exchange check below, so callers should
  // test for nonzero and not compare with 1.
  EXPECT_EQ(obj_type_allows_any_name(146), 2);
  EXPECT_EQ(obj_type_allows_any_name(2), 0);
  EXPECT_EQ(obj_type_is_exchange_format(134), 4);
  EXPECT_EQ(obj_type_is_exchange_format(2), 0);
  // This one answers plain 1 or 0. Bit 2 of kind alone does not decide it: 844 has kind 2 and 846
  // has kind 6, so both carry the bit, yet only 844 qualifies.
  EXPECT_EQ(obj_type_is_direct_app_type(844), 1);
  EXPECT_EQ(obj_type_is_direct_app_type(846), 0);
  // The row found last must not answer for another id.
  EXPECT_EQ(obj_type_get_row(4)->type_id, 4);
  // Asking twice in a row covers a repeated lookup of the same id. The unknown id that follows
  // must get the default row and not the row of 4, and asking for 4 again shows that the miss did
  // not displace it.
  EXPECT_EQ(obj_type_get_row(4)->type_id, 4);
  EXPECT_EQ(obj_type_get_row(99999)->type_id, -1);
  EXPECT_EQ(obj_type_get_row(4)->type_id, 4);
  const wchar16* wide = obj_type_get_extension_w(1);
  EXPECT_EQ(std::u16string(wide), u"ASM");
}

// Covers the lookups that start from something other than an id or an extension, and the walk over
// the rows that have images.
TEST(FileTypeTable, DescriptionsModelClassesAndImages) {
  struct Case {
    const char* description;
    int type;
  };
  // The whole description must match apart from letter case: "TIFF" does not stop at "TIFF
  // (Snapshot)", and "eps " needs the trailing blank that the table holds. "User Symbol" belongs
  // to 160 and 45, and the earlier row answers. An unknown text such as "PRT" gives -1, the same
  // value that "All File" gives as its own id.
  const Case kCases[] = {{"TIFF", 563}, {"All File", -1}, {"PRT", -1},
                         {"part", 2},   {"User Symbol", 160}, {"eps ", 582}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.description);
    EXPECT_EQ(obj_type_from_description(c.description), c.type);
  }
  // Class 2 is held by rows 1 and 10016, and the earlier one answers.
  EXPECT_EQ(obj_type_from_model_class(2), 1);
  EXPECT_EQ(obj_type_from_model_class(11), 116);
  // No row has model class 5, so the answer is the default id -1.
  EXPECT_EQ(obj_type_from_model_class(5), -1);
  EXPECT_STREQ(obj_type_get_image_name(2, 1), "prt_image");
  // Types without an image of their own get a generic name when the second argument is 1, and
  // which one depends on the type: 134 and 47 get different names. With 0 there is no fallback and
  // the result is null.
  EXPECT_STREQ(obj_type_get_image_name(134, 1), "generic_nonqor");
  EXPECT_STREQ(obj_type_get_image_name(47, 1), "generic_qor");
  EXPECT_EQ(obj_type_get_image_name(47, 0), nullptr);
  // The -1 row holds "" and not null, and the fallback must treat the two alike.
  EXPECT_STREQ(obj_type_get_image_name(-1, 1), "generic_qor");  // empty image
  // Carried through the user pointer, since a lambda that captures nothing is what converts to a
  // plain function pointer.
  struct Seen {
    int calls = 0;
    bool dir_seen = false;
  } seen;
  // The walk returns the total of what the callback answers. Answering 1 for positive ids only
  // makes that total differ from the number of calls, so the two cannot be confused.
  int hits = obj_type_for_each_image(
      [](int type, const char* image, const char*, void* user) {
        auto* s = static_cast<Seen*>(user);
        ++s->calls;
        // Row -5 shows that rows with negative ids are visited too and that the image text reaches
        // the callback unchanged.
        if (type == -5) s->dir_seen = std::strcmp(image, "UI dir closed image") == 0;
        return type > 0 ? 1 : 0;
      },
      &seen);
  // Derived from the expected rows instead of being written as constants. With the present table
  // that is 27 calls and 25 hits, the difference being rows -5 and -7; the -1 row has an empty
  // image and is not visited.
  int with_image = 0, positive = 0;
  for (const Expected& e : kRows)
    if (e.image != nullptr && e.image[0] != '\0') {
      ++with_image;
      positive += e.id > 0;
    }
  EXPECT_EQ(seen.calls, with_image);
  EXPECT_EQ(hits, positive);
  EXPECT_TRUE(seen.dir_seen);
}

// Covers the results built from several rows: the canonical type, the filter string and the
// exchange list.
TEST(FileTypeTable, CanonicalTypesFiltersAndExchangeList) {
  // The canonical type is the one that answers for the row's extension, so 10030 becomes 2 through
  // PRT, and 7 becomes 11 through SEC.
  EXPECT_EQ(obj_type_get_canonical(10030), 2);
  // A row without an extension stays itself and does not collapse to -1, and the answer is the
  // same once 821 has been given "S" at run time.
  EXPECT_EQ(obj_type_get_canonical(821), 821);
  EXPECT_EQ(obj_type_get_canonical(-1), -1);
  EXPECT_EQ(obj_type_get_canonical(7), 11);
  EXPECT_EQ(obj_type_get_canonical(2), 2);

  const int one[] = {4};
  // A single type is written without braces; several are put in one brace group, in the order they
  // were passed. The trailing star leaves room for text after the extension, such as a version
  // number.
  EXPECT_STREQ(obj_type_make_filter(one, 1), "*.DRW*");
  const int three[] = {2, 1, 4};
  EXPECT_STREQ(obj_type_make_filter(three, 3), "*{.PRT,.ASM,.DRW}*");
  EXPECT_EQ(obj_type_make_filter(three, 0), nullptr);
  int many[100];
  // Each entry needs 8 characters with its dot, so 100 of them with 99 commas and 4 characters
  // around them make 903. The filter must be refused as a whole, because a shortened one would
  // silently drop types.
  for (int& t : many) t = 838;  // "XMT_TXT": too many to fit 260 bytes
  EXPECT_EQ(obj_type_make_filter(many, 100), nullptr);

  int32_t* list = nullptr;
  int count = obj_type_get_exchange_types(&list);
  ASSERT_NE(list, nullptr);
  // 44 rows carry the exchange bit, and one leading entry brings the list to 45.
  EXPECT_EQ(count, 45);
  EXPECT_EQ(XAR_COUNT(&list), count);
  // The first entry is not taken from a row: 826 has none in the table. The loop below therefore
  // starts at index 1.
  EXPECT_EQ(list[0], 826);
  int at = 1;
  for (const Expected& e : kRows)
    if (e.kind & OBJ_KIND_EXCHANGE) {
      // Checked before each read, so a list that is too short ends the test instead of being read
      // past its end.
      ASSERT_LT(at, count);
      EXPECT_EQ(list[at++], e.id);
    }
  EXPECT_EQ(at, count);
  // The list belongs to the caller and is released here. The array macros take the address of the
  // pointer, not the pointer itself.
  XAR_FREE(&list);
  EXPECT_EQ(obj_type_get_exchange_types(nullptr), -1);
}

// Changes the shared table and does not restore it, so 821 keeps the extension "S" for later
// tests. The other tests are written to pass either way.
TEST(FileTypeTable, RunTimeExtensionsJoinTheExtensionLookup) {
  // The return value is 0 for a stored extension, a refused one and an unknown id alike, so
  // success has to be read back from the table.
  EXPECT_EQ(obj_type_set_extension(821, "s"), 0);
  // Extensions are stored in upper case whatever the caller passes. The lookup must then find the
  // new one in either case, even if it has already answered other queries.
  EXPECT_STREQ(obj_type_get_extension(821), "S");
  EXPECT_EQ(obj_type_from_extension_cached("s"), 821);
  EXPECT_EQ(obj_type_from_extension_cached("S"), 821);
  {
    ReportCapture reports;  // more than the row's room: refused
    EXPECT_EQ(obj_type_set_extension(813, "LONGER"), 0);
    EXPECT_TRUE(reports.saw("too long"));
  }
  // A refused extension leaves the row as it was; it is not cut to fit.
  EXPECT_STREQ(obj_type_get_extension(813), "");
  EXPECT_EQ(obj_type_set_extension(77777, "ZZ"), 0);  // no row
  // Setting an extension for an unknown id must not write to the default row or add a row, so the
  // text stays unknown.
  EXPECT_EQ(obj_type_from_extension_cached("ZZ"), -2);
}

// Each check takes a callback that stands for another source of ids and compares its answers with
// the table.
TEST(FileTypeTable, ConsistencyChecksReportDifferences) {
  // The callback returns the table's own values, so this is the case with no difference at all.
  EXPECT_EQ(obj_type_verify_namelist_ids([](int type) { return obj_type_get_namelist_id(type); }), 1);
  ReportCapture reports;
  // A single wrong answer, 55 in place of 56 for type 129, while the other types echo the table.
  // The result is still 1, so the difference is visible only in the report.
  EXPECT_EQ(obj_type_verify_ugc_types([](int type) {
              return type == 129 ? 55 : obj_type_get_file_ugc_type(type);
            }),
            1);
  EXPECT_TRUE(reports.saw("ugc type 55 != 56 for type 129"));
  // Type 2 agrees and must not be mentioned. The newline in the searched text keeps a longer id
  // that starts with 2 from matching.
  EXPECT_EQ(reports.text().find("for type 2\n"), std::string::npos);
}

TEST(FileTypeTable, VersionAssociationsAreNoOps) {
  // Filled beforehand so that the empty string expected afterwards proves that the call cleared
  // the text.
  char command[260] = "x", icon[260] = "y";
  EXPECT_EQ(ver_assoc_read_settings(command, icon), 0);
  EXPECT_STREQ(command, "");
  EXPECT_EQ(ver_assoc_get_registered(), 0);
  EXPECT_EQ(ver_assoc_register_extension(1000, "drovikFile1", 11), 0);
}

}  // namespace

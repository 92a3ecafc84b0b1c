// The file-type table and its lookups.
#include "fileaccess/ftype.h"

#include <strings.h>

#include <cstring>
#include <mutex>

#include "coretools/codeset.h"
#include "basictk/ctmemmgr/ct_sort.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"

namespace {

// Fields: id, extension, description, max name length, model class, name
// list, image, data-file type, kind, canonical (filled later), extension room.
// Rows whose extension starts empty get it at run time (room 3).
ObjTypeRow g_table[OBJ_TYPE_ROW_COUNT] = {
    {2, "PRT", "Part", 32, 1, 2, "prt_image", 1, 1, 0, 3},
    {10030, "PRT", "Concept Part", 32, 1, 2, nullptr, 0, 1, 0, 3},
    {1, "ASM", "Assembly", 32, 2, 4, "asm_image", 2, 1, 0, 3},
    {4, "DRW", "Drawing", 32, 3, 5, "drawing", 4, 1, 0, 3},
    {19, "LAY", "Layout", 32, 7, 6, "layout", 5, 1, 0, 3},
    {11, "SEC", "Sketch", 32, 0, 8, "sketch", 3, 1, 0, 3},
    {7, "SEC", "3D Sec", 32, 0, 8, "sketch", 3, 1, 0, 3},
    {16, "SEC", "Sketcher", 32, 0, 8, "sketch", 3, 1, 0, 3},
    {33, "FRM", "Format", 32, 3, 9, "format", 9, 1, 0, 3},
    {124, "INT", "Interchange (pre v.13)", 32, -1, -1, nullptr, 26, 1, 0, 3},
    {20, "INT", "Project", 32, -1, 7, nullptr, 6, 1, 0, 3},
    {70, "PRJ", "Old Project", 32, -1, -1, nullptr, 0, 1, 0, 3},
    {37, "MFG", "Manufacturing", 32, 9, 10, "mfg", 10, 1, 0, 3},
    {27, "GPH", "Group", 32, -1, 16, "udf", 8, 1, 0, 3},
    {160, "DSM", "User Symbol", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {45, "SYM", "User Symbol", 32, -1, -1, nullptr, 0, 1, 0, 3},
    {47, "TOL", "Tool", 32, -1, -1, nullptr, 13, 0, 0, 3},
    {48, "MAC", "Machining", 32, -1, -1, nullptr, 14, 0, 0, 3},
    {78, "CDB", "Conf Param", 32, 9, -1, nullptr, 0, 0, 0, 3},
    {211, "BND", "Bend Table", 32, 1, -1, nullptr, 0, 0, 0, 3},
    {105, "REP", "Report", 32, 3, 11, "report", 19, 1, 0, 3},
    {99, "XCH", "Xhatch Style", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {161, "DXH", "DXhatch Style", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {111, "LGH", "Light", 32, -1, -1, nullptr, 0, 1, 0, 3},
    {112, "WFL", "Workflow", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {113, "SUB", "Subform", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {132, "IXF", "Index File", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {116, "MRK", "Markup", 32, 11, 13, "markup", 22, 1, 0, 3},
    {119, "SCL", "Syscol", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {121, "DGM", "Diagram", 32, 3, 14, "diagram", 23, 1, 0, 3},
    {122, "DFT", "Draft", 32, 3, 15, nullptr, 24, 1, 0, 3},
    {107, "MAT", "Material", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {125, "SPL", "Spool", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {126, "TRM", "Terminator", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {128, "TBL", "Table Drawing", 32, -1, -1, nullptr, 28, 1, 0, 3},
    {162, "DTB", "Table Draft", 32, -1, -1, nullptr, 28, 0, 0, 3},
    {129, "PIC", "Picture", 32, -1, -1, nullptr, 56, 1, 0, 3},
    {130, "NCK", "NC Check", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {134, "IGS", "IGES", 80, -1, -1, nullptr, 0, 6, 0, 3},
    {569, "EMN", "ECAD IDF", 66, -1, -1, nullptr, 0, 4, 0, 3},
    {570, "EVS", "ECAD VISULA", 66, -1, -1, nullptr, 0, 4, 0, 3},
    {571, "MDB", "ECAD ALLEGRO", 66, -1, -1, nullptr, 0, 4, 0, 3},
    {572, "EDN", "ECAD DAZIX", 66, -1, -1, nullptr, 0, 4, 0, 3},
    {573, "EMP", "ECAD Lib IDF", 66, -1, -1, nullptr, 0, 4, 0, 3},
    {574, "EVS", "ECAD Lib VISULA", 66, -1, -1, nullptr, 0, 4, 0, 3},
    {575, "MDF", "ECAD Lib ALLEGRO", 66, -1, -1, nullptr, 0, 4, 0, 3},
    {576, "EDP", "ECAD Lib DAZIX", 66, -1, -1, nullptr, 0, 4, 0, 3},
    {577, "MDC", "ECAD Pla ALLEGRO", 66, -1, -1, nullptr, 0, 0, 0, 3},
    {135, "SET", "SET", 32, -1, -1, nullptr, 0, 4, 0, 3},
    {136, "VDA", "VDA", 32, -1, -1, nullptr, 0, 4, 0, 3},
    {137, "DXF", "DXF", 32, -1, -1, nullptr, 0, 4, 0, 3},
    {560, "DWG", "DWG", 32, -1, -1, nullptr, 0, 4, 0, 3},
    {850, "TSH", "Larsith", 32, -1, -1, nullptr, 0, 4, 0, 3},
    {142, "IDX", "Idx", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {148, "IMG", "Image", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {96, "CBL", "Cable", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {95, "CON", "Connector", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {154, "PTB", "Pat Table", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {157, "PCF", "Pcf", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {170, "STK", "Line Stock", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {754, "INS", "Insulation", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {175, "PPL", "Pipe Line", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {20316, "RSP", "Route Spool", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {-5, "DIR", "Directory", 260, -1, -1, "UI dir closed image", 0, 2, 0, 3},
    {-7, "TPM", "Tool Param", 32, -1, -1, "mfg_tool", 0, 0, 0, 3},
    {692, "TPRM", "Tool Param", 32, -1, -1, "mfg_tool", 0, 0, 0, 4},
    {198, "NEU", "Neutral", 32, -1, -1, nullptr, 0, 4, 0, 3},
    {202, "CDM", "CADAM", 32, -1, -1, nullptr, 0, 4, 0, 3},
    {191, "PPR", "Print Table", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {190, "SIT", "Site Table", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {192, "MDB", "Mill Table", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {199, "VYK", "Configure File", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {236, "OLD", "Old Mail", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {237, "NEW", "New Mail", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {238, "DIF", "Dif Report", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {255, "TTB", "Term Table", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {301, "CDD", "CADAM Draft", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {302, "LSL", "Linestyle", 32, -1, -1, nullptr, 0, 1, 0, 3},
    {303, "IPF", "Integr Proj", 32, -1, 17, nullptr, 39, 1, 0, 3},
    {322, "FEI", "FPP FEI", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {323, "FES", "FPP FES", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {324, "FMR", "FPP FMR", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {325, "SYN", "CMDSYN", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {328, "NCL", "CL File", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {183, "DTL", "Drawing Setup", 32, -1, -1, nullptr, 0, 2, 0, 3},
    {341, "SNP", "Snapshot", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {343, "STB", "Strip Table", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {348, "MVC", "Diagram MVC Def", 32, -1, -1, "multi_view_comp", 0, 0, 0, 3},
    {370, "ROD", "Welding Rod", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {753, "WPR", "Welding Process", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {371, "WPR", "Welding Params", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {374, "TPH", "Tool Path", 32, -1, -1, nullptr, 49, 1, 0, 3},
    {373, "HRN", "Subharness", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {375, "PTY", "Beam Cross Sect Prop", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {10017, "XPR", "Inst Part", 32, 1, 2, nullptr, 50, 1, 0, 3},
    {10016, "XAS", "Inst Assembly", 32, 2, 4, nullptr, 51, 1, 0, 3},
    {309, "XRP", "Solid Config", 32, -1, -1, nullptr, 52, 0, 0, 3},
    {412, "FMD", "FEM Model", 32, -1, -1, nullptr, 41, 0, 0, 3},
    {12910, "FMP", "FEM Mesh Part", 99, -1, -1, nullptr, 58, 2, 0, 3},
    {12911, "FMA", "FEM Mesh Assembly", 99, -1, -1, nullptr, 59, 2, 0, 3},
    {12912, "FRD", "FEM Mesh/Results", 99, -1, -1, nullptr, 60, 2, 0, 3},
    {12913, "MMP", "Strainwise Mesh Part", 99, -1, -1, nullptr, 0, 2, 0, 3},
    {12914, "MMA", "Strainwise Mesh Assembly", 99, -1, -1, nullptr, 0, 2, 0, 3},
    {12915, "MCD", "Strainwise/FEM Common DB", 99, -1, -1, nullptr, 0, 2, 0, 3},
    {414, "FNF", "FEM Neutral File", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {424, "NAS", "FEM Nastran File", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {425, "XDB", "FEM XDB File", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {12900, "TMT", "Thermal Modeler Data", 32, -1, -1, nullptr, 0, 2, 0, 3},
    {415, "TAB", "Strainwise Table Data", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {12930, "PBK", "Mechanism Playback File", 32, -1, -1, nullptr, 0, 2, 0, 3},
    {12931, "PBA", "Animation Playback File", 32, -1, -1, nullptr, 0, 2, 0, 3},
    {12932, "FRA", "Mechanism Frame File", 32, -1, -1, nullptr, 0, 2, 0, 3},
    {12933, "GRT", "Graph Tabular File", 32, -1, -1, nullptr, 0, 2, 0, 3},
    {9999, "DAT", "Dat file", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {9000, "ZIP", "Zip file", 260, -1, -1, "UI file image", 0, 2, 0, 3},
    {421, "CDV", "CAV Deviation File", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {422, "IBL", "CAV Ibl File", 32, -1, -1, nullptr, 0, 4, 0, 3},
    {423, "PTS", "CAV Pts File", 32, -1, -1, nullptr, 0, 4, 0, 3},
    {853, "VTX", "Vtx File", 32, -1, -1, nullptr, 0, 4, 0, 3},
    {854, "ACS", "ACS File", 32, -1, -1, nullptr, 0, 4, 0, 3},
    {535, "CGP", "Comp Group Def", 32, -1, -1, "component_group", 0, 0, 0, 3},
    {579, "MAP", "Appearance Map", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {710, "DMT", "Appearance", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {711, "DLG", "Light", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {712, "DEN", "Environment", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {580, "SHD", "Shaded Image", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {586, "PS", "Postscript", 32, -1, -1, nullptr, 0, 0, 0, 2},
    {609, "HP2", "HPGL2", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {20321, "HP", "HPGL", 32, -1, -1, nullptr, 0, 0, 0, 2},
    {202322, "GER", "GERBER", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {611, "CAL", "Calcomp", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {610, "VER", "Versatec", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {587, "IMF", "QOR Image", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {588, "TX1", "QOR Bumpmap", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {589, "TX3", "QOR Color Texture", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {590, "TX4", "QOR Decal", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {591, "TGA", "TGA", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {592, "PIC", "SHIMA-SEIKI", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {593, "RGB", "RGB", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {594, "RLA", "RLA", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {595, "DRM", "Room", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {618, "WLL", "Wall Textures", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {619, "ENV", "Room Size", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {596, "BIF", "Bif", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {582, "EPS", "EPS ", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {583, "BMP", "BMP ", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {564, "PNG", "PNG", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {539, "STP", "STEP", 32, -1, -1, nullptr, 0, 4, 0, 3},
    {537, "IGS", "Lemvra", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {568, "FIA", "Fiat", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {540, "NTR", "PATRAN", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {541, "NTR", "Cosmos", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {543, "CT", "CATIA to/from File", 32, -1, -1, nullptr, 0, 4, 0, 2},
    {561, "IGS", "Kavrel", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {548, "CAT", "CATIA Facets", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {549, "STL", "STL", 32, -1, -1, nullptr, 0, 4, 0, 3},
    {550, "RCS", "RCS", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {551, "IV", "Inventor", 32, -1, -1, nullptr, 0, 0, 0, 2},
    {552, "OBJ", "Wavefront", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {553, "SLP", "Render", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {554, "IGS", "Photo Render", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {556, "UNV", "SuperTab", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {557, "WRL", "VRML", 32, -1, -1, nullptr, 0, 4, 0, 3},
    {559, "PLT", "Plotter", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {563, "TIF", "TIFF", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {585, "TIF", "TIFF (Snapshot)", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {547, "CGM", "CGM", 32, -1, -1, nullptr, 0, 4, 0, 3},
    {566, "JPG", "JPEG", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {631, "MPG", "MPEG", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {637, "NCS", "NC Strategy File", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {567, "GIF", "GIF", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {578, "BIN", "CADAM CPTR Neutral", 32, -1, -1, nullptr, 0, 4, 0, 3},
    {584, "WIN", "Window Customization", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {20001, "MIL", "MFG PARAM", 32, -1, -1, "mfg_ascii", 0, 0, 0, 3},
    {20002, "TRN", "MFG PARAM", 32, -1, -1, "mfg_ascii", 0, 0, 0, 3},
    {20003, "DRL", "MFG PARAM", 32, -1, -1, "mfg_ascii", 0, 0, 0, 3},
    {20004, "AUX", "MFG PARAM", 32, -1, -1, "mfg_ascii", 0, 0, 0, 3},
    {20005, "CEL", "MFG PARAM", 32, -1, -1, "mfg_ascii", 0, 0, 0, 3},
    {20006, "OPR", "MFG PARAM", 32, -1, -1, "mfg_ascii", 0, 0, 0, 3},
    {20007, "MEA", "MFG PARAM", 32, -1, -1, "mfg_ascii", 0, 0, 0, 3},
    {20010, "CMD", "CL File", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {20011, "SMT", "MFG PARAM", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {20012, "EDM", "MFG PARAM", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {10020, "JAR", "Java Class Archive", 32, -1, -1, "UI file image", 0, 2, 0, 3},
    {612, "NWF", "Neutral Wire List", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {613, "VRT", "Variant Part", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {614, "VSM", "Variant Assembly", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {621, "GLX", "Glacio", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {20014, "CLR", "Cavity Layout Rule", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {450, "FRA", "Frames File", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {627, "BWK", "Benchwise", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {629, "GTM", "GeomToolModel", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {700, "ADT", "Autodrilling Info", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {20015, "APX", "Approach/Exit Strategy", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {701, "XLS", "MS Excel", 32, -1, -1, nullptr, 0, 2, 0, 3},
    {20016, "CTR", "Catalog Rule", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {20018, "NCD", "NC Alias", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {20019, "RDL", "Radius Substitution", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {20017, "WPO", "Workpiece Offsets", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {20020, "TPL", "Toolpath Template", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {20021, "TDA", "Toolpath Template Defaults", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {636, "TAP", "G-Code File", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {810, "GBF", "Vantiq Vis", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {811, "ASC", "Tessmor", 81, -1, -1, nullptr, 0, 6, 0, 3},
    {821, "", "Tessmor (s.*)", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {822, "", "Tessmor (*.she)", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {812, "FACET", "XPatch", 32, -1, -1, nullptr, 0, 0, 0, 5},
    {813, "", "Shrinkwrap", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {814, "", "Motion Envlp", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {20323, "ASM", "External Simplified Rep", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {815, "WRL", "Spanwalk", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {816, "SAT", "ACIS File", 32, -1, -1, nullptr, 0, 4, 0, 3},
    {817, "XMT", "Parasolid", 32, -1, -1, nullptr, 0, 6, 0, 3},
    {800, "CCI", "Custom cycle Info", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {545, "PDG", "PDGS to/from File", 32, -1, -1, nullptr, 0, 4, 0, 3},
    {1002, "", "CATIA Direct", 80, -1, -1, nullptr, 0, 6, 0, 3},
    {1006, "SESSION", "CATIA Session Direct", 80, -1, -1, nullptr, 0, 2, 0, 7},
    {546, "", "CATIA IIF", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {1003, "", "Cadam Direct", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {1005, "", "Draftix5", 20, -1, -1, nullptr, 0, 4, 0, 3},
    {1004, "", "Tablet", 32, -1, -1, nullptr, 0, 4, 0, 3},
    {650, "SOL", "POLTXT", 32, -1, -1, nullptr, 0, 4, 0, 3},
    {818, "NEU", "Kavrel", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {819, "MODEL", "CATIA Direct", 80, -1, -1, nullptr, 0, 2, 0, 5},
    {555, "", "WWW", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {638, "SPM", "Symbol Parameters", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {820, "_PS", "SHIP-IT", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {702, "SMD", "SMT Design Setup", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {639, "XML", "XML", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {832, "EXP", "CATIA Direct", 80, -1, -1, nullptr, 0, 2, 0, 3},
    {833, "G", "Obsidra File", 80, -1, -1, nullptr, 0, 0, 0, 1},
    {835, "IGES", "IGES", 80, -1, -1, nullptr, 0, 6, 0, 4},
    {836, "STEP", "STEP", 32, -1, -1, nullptr, 0, 4, 0, 4},
    {837, "X_T", "Parasolid", 32, -1, -1, nullptr, 0, 6, 0, 3},
    {838, "XMT_TXT", "Parasolid", 32, -1, -1, nullptr, 0, 6, 0, 7},
    {846, "AI", "Adobe Illustrator", 32, -1, -1, nullptr, 0, 6, 0, 2},
    {839, "X_B", "Parasolid", 32, -1, -1, nullptr, 0, 6, 0, 3},
    {840, "XMT_BIN", "Parasolid", 32, -1, -1, nullptr, 0, 6, 0, 7},
    {841, "X_N", "Parasolid", 32, -1, -1, nullptr, 0, 6, 0, 3},
    {842, "XMT_NEU", "Parasolid", 32, -1, -1, nullptr, 0, 6, 0, 7},
    {843, "DES", "Benchwise Direct", 80, -1, -1, nullptr, 0, 2, 0, 3},
    {844, "G01", "Obsidra Application File", 80, -1, -1, nullptr, 0, 2, 0, 3},
    {845, "G02", "Obsidra Application File", 80, -1, -1, nullptr, 0, 2, 0, 3},
    {1007, "", "Vistrel", 32, -1, -1, nullptr, 0, 0, 0, 3},
    {847, "HTML", "Web Page", 32, -1, -1, nullptr, 0, 2, 0, 4},
    {848, "HTM", "Web Page", 32, -1, -1, nullptr, 0, 2, 0, 3},
    {146, "TXT", "Text File", 32, -1, -1, nullptr, 0, 2, 0, 3},
    {1001, "", "PDGS Direct", 32, -1, -1, nullptr, 0, 6, 0, 3},
    {851, "FLD", "Server configuration", 32, -1, -1, nullptr, 0, 2, 0, 3},
    {852, "CFG", "Mdl Tree Config", 32, -1, -1, nullptr, 0, 2, 0, 3},
    {31100, "DXC", "Dbatch File", 32, -1, -1, nullptr, 0, 2, 0, 3},
    {-1, "", "All File", 32, -1, -1, "", 0, 0, 0, 3},
};

const ObjTypeRow kDefaultRow = {-1, "", "All File", 32, -1, -1, "", 0, 0, -1, 0};

int row_position(const ObjTypeRow* row) { return static_cast<int>(row - g_table); }

int obj_type_cmp_id(const void* a, const void* b) {
  const ObjTypeRow* x = static_cast<const ObjTypeRow*>(a);  // the pointers themselves
  const ObjTypeRow* y = static_cast<const ObjTypeRow*>(b);
  if (x->type_id != y->type_id) return x->type_id < y->type_id ? -1 : 1;
  return row_position(x) - row_position(y);
}

int obj_type_cmp_extension(const void* a, const void* b) {
  const ObjTypeRow* x = static_cast<const ObjTypeRow*>(a);  // the pointers themselves
  const ObjTypeRow* y = static_cast<const ObjTypeRow*>(b);
  int c = std::strcmp(x->extension, y->extension);
  return c != 0 ? c : row_position(x) - row_position(y);
}

// Rows by id, then table position. Ids never change, so it is built once.
const ObjTypeRow* const* id_index() {
  static const ObjTypeRow** index = [] {
    auto** rows = static_cast<const ObjTypeRow**>(getmem(OBJ_TYPE_ROW_COUNT * sizeof(void*)));
    for (int i = 0; i < OBJ_TYPE_ROW_COUNT; ++i) rows[i] = &g_table[i];
    sort_ptr_array(OBJ_TYPE_ROW_COUNT, obj_type_cmp_id, const_cast<void**>(reinterpret_cast<const void**>(rows)));
    return rows;
  }();
  return index;
}

// The extension index changes with obj_type_set_extension; the lock keeps
// a lookup on the loader thread from seeing it half sorted.
std::mutex g_ext_lock;
const ObjTypeRow* g_ext_index[OBJ_TYPE_ROW_COUNT];
int g_ext_count = -1;  // -1: not built

void build_ext_index_locked() {
  g_ext_count = 0;
  for (ObjTypeRow& row : g_table)
    if (row.extension[0] != '\0' || row.type_id == -1) g_ext_index[g_ext_count++] = &row;
  sort_ptr_array(g_ext_count, obj_type_cmp_extension, const_cast<void**>(reinterpret_cast<const void**>(g_ext_index)));
}

int find_extension_locked(const char* key) {
  if (g_ext_count < 0) build_ext_index_locked();
  int low = 0, high = g_ext_count - 1;
  while (low <= high) {
    int probe = low + (high - low) / 2;
    int c = std::strcmp(key, g_ext_index[probe]->extension);
    if (c == 0) {
      while (probe > 0 && std::strcmp(g_ext_index[probe - 1]->extension, key) == 0) --probe;
      return g_ext_index[probe]->type_id;
    }
    if (c > 0)
      low = probe + 1;
    else
      high = probe - 1;
  }
  return -2;
}

// Upper-cased copy of an extension key; false when it is too long to be one.
bool upper_key(const char* extension, char* key, int room) {
  int n = 0;
  for (; extension[n] != '\0'; ++n) {
    if (n >= room - 1) return false;
    char c = extension[n];
    key[n] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  key[n] = '\0';
  return true;
}

}  // namespace

const ObjTypeRow* obj_type_get_row(int type) {
  // The row found last: callers ask for one type many times in a row.
  thread_local const ObjTypeRow* last = &g_table[0];
  if (last->type_id == type) return last;
  const ObjTypeRow* const* index = id_index();
  int low = 0, high = OBJ_TYPE_ROW_COUNT - 1;
  while (low <= high) {
    int probe = low + (high - low) / 2;
    int id = index[probe]->type_id;
    if (id == type) {
      while (probe > 0 && index[probe - 1]->type_id == type) --probe;
      last = index[probe];
      return last;
    }
    if (type > id)
      low = probe + 1;
    else
      high = probe - 1;
  }
  return &kDefaultRow;
}

const char* obj_type_get_extension(int type) { return obj_type_get_row(type)->extension; }

const wchar16* obj_type_get_extension_w(int type) {
  thread_local wchar16 buffer[260];
  strtows(buffer, obj_type_get_extension(type));
  return buffer;
}

const char* obj_type_get_description(int type) { return obj_type_get_row(type)->description; }
int obj_type_get_max_name_len(int type) { return obj_type_get_row(type)->max_name_len; }
int obj_type_get_model_class(int type) { return obj_type_get_row(type)->model_class; }
int obj_type_get_namelist_id(int type) { return obj_type_get_row(type)->namelist_id; }
int obj_type_get_file_ugc_type(int type) { return obj_type_get_row(type)->ugc_type; }
int obj_type_is_foreign(int type) { return (obj_type_get_row(type)->kind & OBJ_KIND_NATIVE) ? 0 : 1; }
int obj_type_allows_any_name(int type) {
  return static_cast<int>(obj_type_get_row(type)->kind & OBJ_KIND_FREE_NAME);
}
int obj_type_is_exchange_format(int type) {
  return static_cast<int>(obj_type_get_row(type)->kind & OBJ_KIND_EXCHANGE);
}
int obj_type_is_known(int type) { return obj_type_get_row(type)->type_id != -1; }

const char* obj_type_get_image_name(int type, int fallback) {
  const ObjTypeRow* row = obj_type_get_row(type);
  if (!fallback || (row->image_name != nullptr && row->image_name[0] != '\0'))
    return row->image_name;
  return (row->kind & OBJ_KIND_EXCHANGE) ? "generic_nonqor" : "generic_qor";
}

int obj_type_get_canonical(int type) {
  static std::once_flag filled;
  std::call_once(filled, [] {
    const ObjTypeRow* const* index = id_index();
    for (int i = 0; i < OBJ_TYPE_ROW_COUNT; ++i) {
      ObjTypeRow* row = const_cast<ObjTypeRow*>(index[i]);
      int canonical = obj_type_from_extension_cached(row->extension);
      if (row->type_id != -1 && canonical == -1) canonical = row->type_id;
      row->canonical_type = canonical;
    }
  });
  return obj_type_get_row(type)->canonical_type;
}

int obj_type_from_extension_cached(const char* extension) {
  if (extension == nullptr) return -2;
  char key[260];
  if (!upper_key(extension, key, sizeof key)) return -2;
  std::lock_guard<std::mutex> hold(g_ext_lock);
  return find_extension_locked(key);
}

int obj_type_from_extension_w(const wchar16* extension) {
  if (extension == nullptr) return -2;
  char narrow[260 * 3];
  // A key this long is no extension of the table.
  int n = 0;
  while (extension[n] != 0) {
    if (++n >= 260) return -2;
  }
  wstostr(narrow, extension);
  narrow[259] = '\0';
  return obj_type_from_extension_cached(narrow);
}

int obj_type_has_extension_w(const wchar16* extension) {
  int type = obj_type_from_extension_w(extension);
  return type != -1 && type != -2;
}

int obj_type_from_description(const char* description) {
  if (description == nullptr) return -1;
  for (const ObjTypeRow& row : g_table)
    if (strcasecmp(row.description, description) == 0) return row.type_id;
  return -1;
}

int obj_type_from_model_class(int model_class) {
  for (const ObjTypeRow& row : g_table)
    if (row.model_class == model_class) return row.type_id;
  return -1;
}

const char* obj_type_make_filter(const int* types, int count) {
  thread_local char buffer[260];
  if (types == nullptr || count <= 0) return nullptr;
  int used = 0;
  auto put = [&](const char* text) {
    size_t n = std::strlen(text);
    if (used + n >= sizeof buffer) return false;
    std::memcpy(buffer + used, text, n + 1);
    used += static_cast<int>(n);
    return true;
  };
  bool ok = true;
  if (count == 1) {
    ok = put("*.") && put(obj_type_get_extension(types[0])) && put("*");
  } else {
    ok = put("*{");
    for (int i = 0; ok && i < count; ++i)
      ok = (i == 0 || put(",")) && put(".") && put(obj_type_get_extension(types[i]));
    ok = ok && put("}*");
  }
  return ok ? buffer : nullptr;
}

int obj_type_set_extension(int type, const char* extension) {
  if (extension == nullptr) extension = "";
  for (ObjTypeRow& row : g_table) {
    if (row.type_id != type) continue;
    char key[sizeof row.extension];
    if (static_cast<int>(std::strlen(extension)) > row.extension_room ||
        !upper_key(extension, key, sizeof key)) {
      dbg_err_warn("obj_type_set_extension", "extension %s too long for type %d", extension, type);
      return 0;
    }
    std::lock_guard<std::mutex> hold(g_ext_lock);
    std::memcpy(row.extension, key, sizeof key);
    if (g_ext_count >= 0) build_ext_index_locked();
    return 0;
  }
  return 0;
}

namespace {
// Compares a caller's mapping with one column; each difference is reported.
int verify_column(const char* reporter, const char* text, int (*mapping)(int),
                  int32_t ObjTypeRow::*column) {
  if (mapping == nullptr) return 1;
  for (const ObjTypeRow& row : g_table) {
    int got = mapping(row.type_id);
    if (got != row.*column) dbg_err_crash(reporter, text, got, row.*column, row.type_id);
  }
  return 1;
}
}  // namespace

int obj_type_verify_namelist_ids(int (*mapping)(int type)) {
  return verify_column("obj_type_verify_namelist_ids", "namelist %d != %d for type %d", mapping,
                       &ObjTypeRow::namelist_id);
}

int obj_type_verify_ugc_types(int (*mapping)(int type)) {
  return verify_column("obj_type_verify_ugc_types", "ugc type %d != %d for type %d", mapping,
                       &ObjTypeRow::ugc_type);
}

int obj_type_for_each_image(int (*fn)(int, const char*, const char*, void*), void* user) {
  if (fn == nullptr) return 0;
  int hits = 0;
  for (const ObjTypeRow& row : g_table)
    if (row.image_name != nullptr && row.image_name[0] != '\0' &&
        fn(row.type_id, row.image_name, row.description, user) != 0)
      ++hits;
  return hits;
}

int obj_type_is_direct_app_type(int type) { return type == 843 || type == 844 || type == 845; }

int obj_type_get_exchange_types(int32_t** array) {
  if (array == nullptr) return -1;
  // 826 leads the list although no row carries it; callers expect it first.
  static const struct List {
    int32_t ids[OBJ_TYPE_ROW_COUNT + 1];
    int count = 0;
    List() {
      ids[count++] = 826;
      for (const ObjTypeRow& row : g_table)
        if (row.kind & OBJ_KIND_EXCHANGE) ids[count++] = row.type_id;
    }
  } list;
  *array = nullptr;
  xar_from_buffer(list.ids, list.count, sizeof(int32_t), 8, array);
  return list.count;
}

int ver_assoc_read_settings(char* command, char* icon) {
  if (command) command[0] = '\0';
  if (icon) icon[0] = '\0';
  return 0;
}
int ver_assoc_get_registered() { return 0; }
int ver_assoc_set_registered(int) { return 0; }
int ver_assoc_register_class(int, const char*, const char*, char* buffer, int* length) {
  if (buffer) buffer[0] = '\0';
  if (length) *length = 0;
  return 0;
}
int ver_assoc_register_extension(int, const char*, int) { return 0; }

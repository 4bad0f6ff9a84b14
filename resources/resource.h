// resource.h - identifiers shared by the resource script and the code.
#pragma once

#define IDS_APP_NAME 1
#define IDI_GLIMMERFALL 1   // the first icon group: the one Explorer shows for the file
#define IDD_SETTINGS 101
// The settings dialog's pages, in the order of their tabs.
#define IDD_PAGE_RAIN 102
#define IDD_PAGE_CLOCK 103
#define IDD_PAGE_SAVER 104
#define IDD_PAGE_ADVANCED 105

// Controls of the settings dialog (IDD_SETTINGS) and its pages, unique across all of them. Save
// and Cancel are IDOK and IDCANCEL.
#define IDC_DENSITY         1001
#define IDC_SPEED           1002
#define IDC_ENCODING        1003
#define IDC_FOG             1004
#define IDC_WAVES           1005
#define IDC_PANNING         1006
#define IDC_TEXTURED        1007
#define IDC_WIREFRAME       1008
#define IDC_SHOWFPS         1009
#define IDC_BLOOM           1010
#define IDC_HDR             1011
#define IDC_BLOOM_INTENSITY 1012
#define IDC_RESET           1013
#define IDC_PROJECT_LINK    1014
#define IDC_PREVIEW         1015
#define IDC_PALETTE         1016
#define IDC_CUSTOM_COLOUR   1017
#define IDC_MONITORS        1018
#define IDC_GLYPH_SIZE      1019
#define IDC_FRAME_RATE      1020
#define IDC_POWER_SAVER     1021
#define IDC_CUSTOM_GLYPHS   1022
#define IDC_CLOCK           1023
#define IDC_MESSAGE         1024
#define IDC_BLANK_AFTER     1025
#define IDC_USE_AS_SAVER    1026
#define IDC_GLYPH_COUNT     1027
#define IDC_PAGES           1028
#define IDC_POLICY_NOTE     1029

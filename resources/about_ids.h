// Resource and control ids of the About window, shared by the resource scripts and the code.
#pragma once

#define IDD_ABOUT 104
#define IDD_ABOUT_PAGE 105
#define IDP_MAKER_LOGO 108
#define IDP_PRODUCT_ICON 109
#define IDM_ABOUT_MANIFEST 2

#define IDC_ABOUT_TABS 1003
#define IDC_ABOUT_ICON 1004
#define IDC_ABOUT_NAME 1005
#define IDC_ABOUT_VERSION 1006
#define IDC_ABOUT_NOTICE 1007
#define IDC_ABOUT_LOGO 1010

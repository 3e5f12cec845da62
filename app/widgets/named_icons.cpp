/*
 * Draws line icons by name: a name picks an SVG fragment, svgFor wraps it in a complete document
 * carrying the colour, and QSvgRenderer paints that. Two routes start there. namedIconPixmap
 * renders once at a fixed size and device pixel ratio, and namedIconLabel puts such a pixmap in a
 * label; namedIcon gives QIcon an engine that keeps just the name and colour and renders anew on
 * each paint. Both share the table of fragments, which is built at first use and read-only
 * afterwards, and the same fallback for an unknown name.
 */
#include "app/widgets/icons.h"

#include <QLabel>

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace vantrel {

namespace {

// 24 x 24 outlines; "C" stands for the colour.
const QHash<QString, QString>& outlines() {
    // Built on the first call and kept until the program ends. Keys are matched exactly, case
    // included, and each must be listed once, as a hash holds one value per key. A fragment
    // carries neither colour nor stroke width: it inherits both from the root element in svgFor.
    // Keep coordinates between 0.9 and 23.1, since half of the 1.8 wide stroke lies outside the
    // line and would be cut at the edge. Literals split over lines are joined as they stand, so
    // keep the space between numbers: 2.1 and 2.1 run together would read as 2.12 and .1.
    static const QHash<QString, QString> k = {
        {"dashboard",
         "<rect x='3' y='3' width='8' height='8' rx='1.5'/><rect x='13' y='3' width='8' height='5' rx='1.5'/>"
         "<rect x='13' y='10' width='8' height='11' rx='1.5'/><rect x='3' y='13' width='8' height='8' "
         "rx='1.5'/>"},
        {"bolt", "<path d='M13 2 4 14h7l-1 8 9-12h-7z'/>"},
        {"thermometer",
         "<path d='M14 14.8V5a2 2 0 0 0-4 0v9.8a4 4 0 1 0 4 0z'/><line x1='12' y1='9' x2='12' y2='16'/>"},
        {"broom", "<path d='M19 3 11 11'/><path d='M8 10l6 6-2 5c-3 0-7-2-9-6l5-5z'/>"},
        {"speed", "<path d='M4 18a9 9 0 1 1 16 0'/><path d='M12 14l4-5'/><circle cx='12' cy='14' r='1.5'/>"},
        {"network",
         "<path d='M2 9a15 15 0 0 1 20 0'/><path d='M5.5 12.5a10 10 0 0 1 13 0'/><path d='M9 16a5 5 0 0 1 6 "
         "0'/>"
         "<circle cx='12' cy='19.5' r='1'/>"},
        {"disk",
         "<ellipse cx='12' cy='6' rx='8' ry='3'/><path d='M4 6v12c0 1.7 3.6 3 8 3s8-1.3 8-3V6'/>"
         "<path d='M4 12c0 1.7 3.6 3 8 3s8-1.3 8-3'/>"},
        {"folder", "<path d='M3 6a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z'/>"},
        {"rocket",
         "<path d='M12 2c4 3 5 8 3 13H9C7 10 8 5 12 2z'/><path d='M9 15l-3 3 1-5'/><path d='M15 15l3 3-1-5'/>"
         "<circle cx='12' cy='9' r='1.5'/>"},
        {"services",
         "<circle cx='12' cy='12' r='3'/><path d='M12 2v3M12 19v3M2 12h3M19 12h3M4.9 4.9l2.1 2.1M17 17l2.1 "
         "2.1"
         "M4.9 19.1 7 17M17 7l2.1-2.1'/>"},
        {"tune",
         "<line x1='4' y1='6' x2='20' y2='6'/><line x1='4' y1='12' x2='20' y2='12'/><line x1='4' y1='18' "
         "x2='20' y2='18'/>"
         "<circle cx='9' cy='6' r='2'/><circle cx='15' cy='12' r='2'/><circle cx='7' cy='18' r='2'/>"},
        {"chip",
         "<rect x='6' y='6' width='12' height='12' rx='2'/><rect x='9.5' y='9.5' width='5' height='5'/>"
         "<path d='M9 2v4M15 2v4M9 18v4M15 18v4M2 9h4M2 15h4M18 9h4M18 15h4'/>"},
        {"chart",
         "<line x1='4' y1='20' x2='20' y2='20'/><rect x='5' y='11' width='3' height='9'/>"
         "<rect x='10.5' y='6' width='3' height='14'/><rect x='16' y='14' width='3' height='6'/>"},
        {"history", "<path d='M3 12a9 9 0 1 0 3-6.7'/><path d='M3 4v4h4'/><path d='M12 7v5l3 2'/>"},
        {"compare", "<path d='M7 4v16M17 4v16'/><path d='M3 8l4-4 4 4'/><path d='M13 16l4 4 4-4'/>"},
        {"trash", "<path d='M4 7h16'/><path d='M9 7V4h6v3'/><path d='M6 7l1 13h10l1-13'/>"},
        {"timer", "<circle cx='12' cy='13' r='8'/><path d='M12 9v4l2 2'/><path d='M9 2h6'/>"},
        {"schedule", "<circle cx='12' cy='12' r='9'/><path d='M12 7v5l3.2 2'/>"},
        {"backup", "<path d='M12 3 4 6v6c0 5 3.5 8 8 9 4.5-1 8-4 8-9V6z'/><path d='M9 12l2 2 4-4'/>"},
        {"analyse", "<circle cx='11' cy='11' r='6.5'/><line x1='16' y1='16' x2='21' y2='21'/>"},
        {"gpu",
         "<rect x='2' y='6' width='20' height='12' rx='2'/><circle cx='9' cy='12' r='3'/><line x1='15' "
         "y1='10' x2='19' y2='10'/>"
         "<line x1='15' y1='14' x2='19' y2='14'/>"},
        {"gamepad",
         "<path d='M6 8h12a4 4 0 0 1 4 4.5l-.6 4a2.5 2.5 0 0 1-4.4 1.2L15 16H9l-2 1.7a2.5 2.5 0 0 1-4.4-1.2"
         "l-.6-4A4 4 0 0 1 6 8z'/><path d='M7 11v3M5.5 12.5h3'/><circle cx='16' cy='11.5' r='.6'/>"
         "<circle cx='17.5' cy='13.5' r='.6'/>"},
        {"wrench",
         "<path d='M14.7 6.3a4 4 0 0 0 5 5L21 13l-8 8-3-3 8-8z' transform='rotate(0)'/>"
         "<path d='M3 21l6-6'/><path d='M15 4a5 5 0 0 0-5 6'/>"},
        {"chat",
         "<path d='M4 5h16v11H9l-5 4z'/><line x1='8' y1='9' x2='16' y2='9'/><line x1='8' y1='12.5' x2='13' "
         "y2='12.5'/>"},
        {"update", "<path d='M20 12a8 8 0 1 1-2.3-5.7'/><path d='M20 4v5h-5'/>"},
        {"sync",
         "<path d='M4.5 10a8 8 0 0 1 14.2-3.3L20 8.5'/><path d='M20 4v4.5h-4.5'/>"
         "<path d='M19.5 14a8 8 0 0 1-14.2 3.3L4 15.5'/><path d='M4 20v-4.5h4.5'/>"},
        {"radar",
         "<circle cx='12' cy='12' r='9'/><circle cx='12' cy='12' r='5'/><path d='M12 12l6.2-6.2'/>"
         "<circle cx='12' cy='12' r='1.2'/>"},
        {"download", "<path d='M12 4v11'/><path d='M7 10.5l5 5 5-5'/><path d='M5 20h14'/>"},
        {"check", "<path d='M5 12.5l4.5 4.5L19 7.5'/>"},
        // A list's plain dot: what is listed, with no claim that it was checked.
        {"bullet", "<circle cx='12' cy='12' r='2.4'/><circle cx='12' cy='12' r='.9'/>"},
        {"check_box",
         "<rect x='4' y='4' width='16' height='16' rx='3.5'/><path d='M8 12.3l2.8 2.8L16.2 9.5'/>"},
        {"check_box_blank", "<rect x='4' y='4' width='16' height='16' rx='3.5'/>"},
        {"close", "<path d='M6.5 6.5l11 11M17.5 6.5l-11 11'/>"},
        {"error", "<circle cx='12' cy='12' r='9'/><path d='M12 7.5v6'/><circle cx='12' cy='16.5' r='.6'/>"},
        {"memory",
         "<rect x='2' y='7' width='20' height='10' rx='1'/><path d='M6 10v4M10 10v4M14 10v4M18 10v4'/>"
         "<path d='M5 17v3M19 17v3'/>"},
        {"cpu",
         "<rect x='5' y='5' width='14' height='14' rx='2'/><path d='M9 9h6v6H9z'/><path d='M9 2v3M15 2v3M9 "
         "19v3M15 19v3"
         "M2 9h3M2 15h3M19 9h3M19 15h3'/>"},
        {"motherboard",
         "<rect x='3' y='3' width='18' height='18' rx='2'/><rect x='7' y='7' width='6' height='6'/>"
         "<path d='M16 7v4M16 14h-9M16 17h-9'/>"},
        {"info",
         "<circle cx='12' cy='12' r='9'/><line x1='12' y1='11' x2='12' y2='16.5'/><circle cx='12' cy='7.8' "
         "r='.6'/>"},
        {"help",
         "<circle cx='12' cy='12' r='9'/><path d='M9.5 9.5a2.5 2.5 0 1 1 3.5 2.3c-.7.3-1 .9-1 1.7v.5'/>"
         "<circle cx='12' cy='17' r='.6'/>"},
        {"back", "<path d='M19 12H5'/><path d='M11 6l-6 6 6 6'/>"},
        {"chevron_down", "<path d='M6 9l6 6 6-6'/>"},
        {"star", "<path d='M12 3l2.7 5.6 6.1.9-4.4 4.3 1 6.1L12 17l-5.4 2.9 1-6.1-4.4-4.3 6.1-.9z'/>"},
        {"trophy",
         "<path d='M8 4h8v5a4 4 0 0 1-8 0z'/><path d='M8 6H4a3 3 0 0 0 4 4M16 6h4a3 3 0 0 1-4 4'/>"
         "<path d='M12 13v4M8 20h8M10 17h4'/>"},
        {"mouse", "<rect x='6' y='3' width='12' height='18' rx='6'/><line x1='12' y1='7' x2='12' y2='10'/>"},
        {"shield", "<path d='M12 3 4 6v6c0 5 3.5 8 8 9 4.5-1 8-4 8-9V6z'/>"},
        {"warning",
         "<path d='M12 3 2 20h20z'/><line x1='12' y1='9' x2='12' y2='14'/><circle cx='12' cy='17' r='.6'/>"},
        {"fact_check",
         "<rect x='5' y='4' width='14' height='17' rx='2'/><path d='M9 4V2.8h6V4'/>"
         "<path d='M8.5 12.5l2.5 2.5 4.5-5'/>"},
        {"play", "<path d='M8 5.5v13l10.5-6.5z'/>"},
        {"danger",
         "<path d='M8.2 3h7.6L21 8.2v7.6L15.8 21H8.2L3 15.8V8.2z'/><line x1='12' y1='7.5' x2='12' y2='13'/>"
         "<circle cx='12' cy='16.5' r='.6'/>"},
        {"check_circle", "<circle cx='12' cy='12' r='9'/><path d='M8 12.5l2.7 2.7 5.3-5.7'/>"},
        {"list",
         "<line x1='9' y1='6' x2='20' y2='6'/><line x1='9' y1='12' x2='20' y2='12'/><line x1='9' y1='18' "
         "x2='20' y2='18'/><circle cx='4.5' cy='6' r='.8'/><circle cx='4.5' cy='12' r='.8'/>"
         "<circle cx='4.5' cy='18' r='.8'/>"},
        {"bulb",
         "<path d='M9.5 18h5M10.5 21h3'/><path d='M12 3a6 6 0 0 0-3.6 10.8c.7.6 1.1 1.3 1.1 2.2h5c0-.9.4-1.6 "
         "1.1-2.2A6 6 0 0 0 12 3z'/>"},
        {"refresh",
         "<path d='M4.5 10a8 8 0 0 1 14.2-2.8'/><path d='M19 3.5v4h-4'/><path d='M19.5 14a8 8 0 0 1-14.2 "
         "2.8'/><path d='M5 20.5v-4h4'/>"},
        {"add", "<circle cx='12' cy='12' r='9'/><path d='M12 8v8M8 12h8'/>"},
        {"save",
         "<path d='M5 4a1 1 0 0 1 1-1h10l4 4v12a1 1 0 0 1-1 1H6a1 1 0 0 1-1-1z'/><path d='M8 3v5h7V3'/>"
         "<rect x='8' y='13' width='8' height='7'/>"},
        {"restore", "<path d='M9 14 4 9l5-5'/><path d='M4 9h10.5a5.5 5.5 0 0 1 0 11H11'/>"},
        {"blocked", "<circle cx='12' cy='12' r='9'/><line x1='5.6' y1='5.6' x2='18.4' y2='18.4'/>"},
        {"hourglass",
         "<path d='M6 3h12M6 21h12M7 3c0 5 10 6 10 9s-10 4-10 9M17 3c0 5-10 6-10 9s10 4 10 9'/>"},
        {"auto_delete",
         "<path d='M3 6h11'/><path d='M6.5 6V3.5h4V6'/><path d='M4.5 6l1 13h5'/><circle cx='17' cy='16' "
         "r='5'/>"
         "<path d='M17 13.5V16l1.8 1.3'/>"},
        {"stop", "<circle cx='12' cy='12' r='9'/><rect x='9' y='9' width='6' height='6' rx='1'/>"},
        {"file", "<path d='M6 3h8l4 4v14H6z'/><path d='M14 3v4h4'/>"},
        {"storage",
         "<rect x='3' y='5' width='18' height='6' rx='1.5'/><rect x='3' y='13' width='18' height='6' "
         "rx='1.5'/>"
         "<circle cx='7' cy='8' r='0.8'/><circle cx='7' cy='16' r='0.8'/><line x1='11' y1='8' x2='17' "
         "y2='8'/>"
         "<line x1='11' y1='16' x2='17' y2='16'/>"},
        {"pie_chart", "<path d='M11 3.1A9 9 0 1 0 20.9 13H11z'/><path d='M14 2.6A9 9 0 0 1 21.4 10H14z'/>"},
        {"magic_wand",
         "<path d='M4 20 15.5 8.5'/><path d='M13.5 6.5l4 4'/><path d='M18 2.5v3M16.5 4h3M20.5 9.5v2M19.5 "
         "10.5h2"
         "M9 2.5v2M8 3.5h2'/>"},
        {"document",
         "<path d='M6 3h8l4 4v14H6z'/><path d='M14 3v4h4'/><line x1='9' y1='12' x2='15' y2='12'/>"
         "<line x1='9' y1='16' x2='15' y2='16'/>"},
        {"image",
         "<rect x='3' y='5' width='18' height='14' rx='2'/><circle cx='8.5' cy='10' r='1.6'/>"
         "<path d='M21 15.5 16 11l-9 8'/>"},
        {"settings",
         "<circle cx='12' cy='12' r='3'/><path d='M12 3l1.6 2.4 2.8-.8.4 2.9 2.7 1.2-1.2 2.6 1.7 2.3-2.5 1.5"
         ".2 2.9-2.9.1L12 21l-1.6-2.4-2.8.8-.4-2.9-2.7-1.2 1.2-2.6-1.7-2.3 2.5-1.5-.2-2.9 2.9-.1z'/>"},
        {"error_circle", "<circle cx='12' cy='12' r='9'/><path d='M9 9l6 6M15 9l-6 6'/>"},
        // Rows and states of the settings tabs.
        {"cross", "<path d='M6 6l12 12M18 6 6 18'/>"},
        {"pause", "<line x1='9' y1='5' x2='9' y2='19'/><line x1='15' y1='5' x2='15' y2='19'/>"},
        {"arrow_right", "<path d='M5 12h14'/><path d='M13 6l6 6-6 6'/>"},
        {"globe",
         "<circle cx='12' cy='12' r='9'/><path d='M3 12h18'/>"
         "<path d='M12 3c2.5 2.6 3.8 5.6 3.8 9s-1.3 6.4-3.8 9c-2.5-2.6-3.8-5.6-3.8-9S9.5 5.6 12 3z'/>"},
        {"plug", "<path d='M9 3v5M15 3v5'/><path d='M6 8h12v3a6 6 0 0 1-12 0z'/><path d='M12 17v4'/>"},
        {"route",
         "<circle cx='6' cy='19' r='2'/><circle cx='18' cy='5' r='2'/><path d='M8 19h8a3 3 0 0 0 0-6H8a3 3 0 "
         "0 1 "
         "0-6h8'/>"},
        {"power", "<path d='M12 3v8'/><path d='M7 6.3a8 8 0 1 0 10 0'/>"},
        {"leaf", "<path d='M5 19c0-8 5-13 14-14 0 9-5 14-13 14z'/><path d='M5 19 13 11'/>"},
        {"scale",
         "<path d='M12 4v16M7 20h10M5 8h14'/><path d='M5 8l-3 6a3 3 0 0 0 6 0z'/><path d='M19 8l-3 6a3 3 0 0 "
         "0 6 "
         "0z'/>"},
        {"lightbulb",
         "<path d='M9 18h6M10 21h4'/><path d='M12 3a6 6 0 0 0-3.5 10.9c.7.5 1 1.3 1 2.1h5c0-.8.3-1.6 1-2.1A6 "
         "6 0 0 0 "
         "12 3z'/>"},
        {"clipboard",
         "<rect x='5' y='4' width='14' height='17' rx='2'/><rect x='9' y='2.5' width='6' height='3.5' "
         "rx='1'/>"},
        {"cloud", "<path d='M7 18a4.5 4.5 0 0 1-.5-9A6 6 0 0 1 18 9.5a4.25 4.25 0 0 1-.5 8.5z'/>"},
        {"terminal",
         "<rect x='3' y='4' width='18' height='16' rx='2'/><path d='M7 9l3 3-3 3'/><path d='M12 15h5'/>"},
        {"window",
         "<rect x='3' y='4' width='18' height='16' rx='2'/><path d='M3 9h18'/><circle cx='6.5' cy='6.5' "
         "r='.5'/>"},
        {"eye",
         "<path d='M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12z'/><circle cx='12' cy='12' r='3'/>"},
        {"palette",
         "<path d='M12 3a9 9 0 0 0 0 18c1.1 0 1.7-.8 1.7-1.7 0-.5-.2-.9-.5-1.2-.3-.3-.5-.7-.5-1.2 0-.9.8-1.7 "
         "1.7-1.7H16a5 5 0 0 0 5-5c0-4-4-7.2-9-7.2z'/><circle cx='7.5' cy='11' r='1'/><circle cx='10' "
         "cy='7.5' "
         "r='1'/><circle cx='14.5' cy='7.5' r='1'/>"},
        {"layers", "<path d='M12 3 2 8l10 5 10-5z'/><path d='M2 13l10 5 10-5'/>"},
        {"record", "<rect x='2' y='6' width='14' height='12' rx='2'/><path d='M16 10l6-3v10l-6-3z'/>"},
        {"sparkle",
         "<path d='M12 3l1.8 5.2L19 10l-5.2 1.8L12 17l-1.8-5.2L5 10l5.2-1.8z'/><path d='M19 16l.7 2 2 .7-2 "
         ".7-.7 "
         "2-.7-2-2-.7 2-.7z'/>"},
        {"archive",
         "<rect x='3' y='4' width='18' height='4' rx='1'/><path d='M5 8v11a1 1 0 0 0 1 1h12a1 1 0 0 0 "
         "1-1V8'/><path "
         "d='M10 12h4'/>"},
        // Troubleshooter: its header, the problems (a struck-through outline is a thing that stopped
        // working) and the marks of its results.
        {"build_circle",
         "<circle cx='12' cy='12' r='9.5'/>"
         "<path d='M14.6 7.7a2.6 2.6 0 0 0-3.3 3.3l-3.7 3.7 1.7 1.7 3.7-3.7a2.6 2.6 0 0 0 3.3-3.3l-1.4 "
         "1.4-1.7-.3-.3-1.7z'/>"},
        {"search_off",
         "<circle cx='10' cy='10' r='6'/><line x1='14.5' y1='14.5' x2='20.5' y2='20.5'/>"
         "<path d='M8 8l4 4M12 8l-4 4'/>"},
        {"wifi_off",
         "<path d='M2 9a15 15 0 0 1 20 0'/><path d='M5.5 12.5a10 10 0 0 1 13 0'/><path d='M9 16a5 5 0 0 1 6 "
         "0'/>"
         "<circle cx='12' cy='19.5' r='1'/><line x1='3' y1='3' x2='21' y2='21'/>"},
        {"system_update",
         "<rect x='6' y='2.5' width='12' height='19' rx='2.5'/><path d='M12 7.5v7M9 11.5l3 3 3-3'/>"
         "<path d='M10.5 18.5h3'/>"},
        {"print_off",
         "<path d='M7 8V3.5h10V8'/>"
         "<path d='M7 17H5a2 2 0 0 1-2-2v-5a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2v5a2 2 0 0 1-2 2h-2'/>"
         "<rect x='7' y='13.5' width='10' height='7'/><line x1='3' y1='3' x2='21' y2='21'/>"},
        {"gamepad_off",
         "<path d='M6 8h12a4 4 0 0 1 4 4.5l-.6 4a2.5 2.5 0 0 1-4.4 1.2L15 16H9l-2 1.7a2.5 2.5 0 0 1-4.4-1.2"
         "l-.6-4A4 4 0 0 1 6 8z'/><path d='M7 11v3M5.5 12.5h3'/><line x1='3' y1='3' x2='21' y2='21'/>"},
        {"bluetooth_off", "<path d='M7 7.5l10 9-5 4.5V3l5 4.5-10 9'/><line x1='3' y1='3' x2='21' y2='21'/>"},
        {"paste_off",
         "<rect x='5' y='4' width='14' height='17' rx='2'/><path d='M9 4V2.8h6V4'/>"
         "<line x1='3' y1='3' x2='21' y2='21'/>"},
        {"notifications_off",
         "<path d='M6 16.5V11a6 6 0 0 1 12 0v5.5l1.5 1.5h-15z'/><path d='M10 20.5a2 2 0 0 0 4 0'/>"
         "<line x1='3' y1='3' x2='21' y2='21'/>"},
        {"dpad", "<path d='M9 3h6v6h6v6h-6v6H9v-6H3V9h6z'/><circle cx='12' cy='12' r='1'/>"},
        {"moon", "<path d='M20 14.5A8.5 8.5 0 1 1 9.5 4a7 7 0 0 0 10.5 10.5z'/>"},
        {"chevron_right", "<path d='M9 6l6 6-6 6'/>"},
        {"arrow_up", "<path d='M12 19V5'/><path d='M6 11l6-6 6 6'/>"},
        {"arrow_down", "<path d='M12 5v14'/><path d='M6 13l6 6 6-6'/>"},
        {"attach",
         "<path d='M20 11.5 12 19.5a5 5 0 0 1-7-7l8.5-8.5a3.3 3.3 0 0 1 4.7 4.7L9.7 17.2a1.7 1.7 0 0 "
         "1-2.4-2.4L15 7'/>"},
        {"send", "<path d='M3 11 21 3l-8 18-2.5-7.5z'/><path d='M10.5 13.5 21 3'/>"},
        {"center_focus",
         "<path d='M4 8V5a1 1 0 0 1 1-1h3M16 4h3a1 1 0 0 1 1 1v3M20 16v3a1 1 0 0 1-1 1h-3M8 20H5a1 1 0 0 "
         "1-1-1v-3'/><circle cx='12' cy='12' r='3'/>"},
        {"rotate_right", "<path d='M20 12a8 8 0 1 1-2.3-5.6'/><path d='M20 4v4.5h-4.5'/>"},
        {"target",
         "<circle cx='12' cy='12' r='7'/><circle cx='12' cy='12' r='2.5'/><path d='M12 2v3M12 19v3M2 12h3M19 "
         "12h3'/>"},
        {"usb",
         "<path d='M12 21V4'/><path d='M9.5 6.5 12 3l2.5 3.5'/><path d='M12 17l-5-3v-3'/><circle cx='7' "
         "cy='9.5' "
         "r='1.5'/><path d='M12 14.5l5-3V9'/><rect x='15.5' y='6' width='3' height='3'/><circle cx='12' "
         "cy='21' "
         "r='0.8'/>"},
        {"touch",
         "<path d='M9 11V5.5a1.5 1.5 0 0 1 3 0V11'/><path d='M12 10.5V9a1.5 1.5 0 0 1 3 0v2M15 10.5a1.5 1.5 "
         "0 0 1 "
         "3 0V15a6 6 0 0 1-6 6h-1a5 5 0 0 1-4-2l-2.5-3.5a1.5 1.5 0 0 1 2.3-1.9L9 15.5'/>"},
        {"robot",
         "<rect x='4' y='8' width='16' height='12' rx='4'/><path d='M12 4v4'/><circle cx='12' cy='3.5' "
         "r='1'/>"
         "<circle cx='9' cy='13.5' r='1.3'/><circle cx='15' cy='13.5' r='1.3'/><path d='M10 17h4'/>"},
    };
    return k;
}

QByteArray svgFor(const QString& name, const QColor& color) {
    // An unknown or empty name gives a small circle instead of an empty picture, so a misspelt
    // name shows on screen but reports nothing. The name itself does not enter the document and
    // needs no escaping.
    const QString body = outlines().value(name, QStringLiteral("<circle cx='12' cy='12' r='2'/>"));
    // Colour and opacity go in separately because HexRgb leaves the alpha out: a half transparent
    // red becomes #ff0000 with a stroke-opacity of about 0.5. A plain %2 formats the number in the
    // C locale, so the decimal separator is the dot SVG needs, even where the user's language
    // writes a comma. The fragment goes in last, when no marker is left to replace, so its text is
    // not searched for markers.
    const QString svg =
        QStringLiteral(
            "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' fill='none' stroke='%1' "
            "stroke-opacity='%2' stroke-width='1.8' stroke-linecap='round' stroke-linejoin='round'>%3</svg>")
            .arg(color.name(QColor::HexRgb))
            .arg(color.alphaF())
            .arg(body);
    // Bytes, not a QString: QSvgRenderer takes a QString as a file name and a QByteArray as the
    // document itself.
    return svg.toUtf8();
}

}  // namespace

QPixmap namedIconPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio) {
    // From logical to device pixels: size 20 at a ratio of 1.25 gives 25, size 18 gives 22.5,
    // rounded to 23. The lower bound of 1 keeps a zero or negative size from making a null pixmap,
    // which a QPainter cannot paint on.
    const int px = qMax(1, qRound(size * devicePixelRatio));
    QPixmap pixmap(px, px);
    // A new pixmap's content is undefined and the strokes cover little of it; without this,
    // leftovers could show instead of what lies behind the icon.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(svgFor(name, color));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Without a target rectangle the drawing fills the whole device. The pixmap's ratio is still 1
    // here, so that means px by px device pixels, and the 24 unit view box is scaled to them.
    renderer.render(&painter);
    // The painter has to let go of the pixmap before the pixmap is changed and returned.
    painter.end();
    // Set after drawing, this changes how large the pixmap counts, not its pixels: 25 device
    // pixels at 1.25 are laid out as 20.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

namespace {

// Renders on demand at the size asked for, so building a screen full of icons costs nothing until
// they are painted.
class OutlineIconEngine final : public QIconEngine {
public:
    OutlineIconEngine(QString name, QColor color) : _name(std::move(name)), _color(color) {}
    // Just the disabled mode changes the look: active and selected icons are drawn like normal
    // ones, and the on/off state is ignored. The painter belongs to the caller and may already
    // hold other drawing, so nothing is cleared here.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor c = _color;
        // The factor works on the colour's own alpha: an opaque colour drops to 0.4, one at 0.5 to
        // 0.2. It reaches the drawing through stroke-opacity, which counts for each shape by
        // itself, so where two shapes of an icon cross, the dimmed icon is denser at the crossing.
        // The stored colour stays as it was for the next normal paint.
        if (mode == QIcon::Disabled) c.setAlphaF(c.alphaF() * 0.4);
        // The document is assembled and parsed again on each paint, with nothing cached in the
        // engine. That keeps the icon sharp at any size, at a cost for views that repaint often.
        QSvgRenderer renderer(svgFor(_name, c));
        // The view box is stretched to the rectangle, so it should be square: 48 x 24 would draw
        // the icon twice as wide as it is high.
        renderer.render(painter, rect);
    }
    // Serves callers that want a pixmap instead of painting through the icon. It goes through
    // paint(), so the disabled look is the same both ways. The size is taken as the pixmap's own
    // pixels, and no device pixel ratio is set here, unlike in namedIconPixmap.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    // QIcon asks for a clone when a shared icon is about to be modified and needs an engine of its
    // own. The two fields are all the state there is, so the copy draws the same.
    QIconEngine* clone() const override { return new OutlineIconEngine(_name, _color); }

private:
    // Kept as a name, not as a finished document, because the final colour depends on the mode
    // given to paint(). The lookup happens then too, so an unknown name goes unnoticed until the
    // icon is drawn.
    QString _name;
    QColor _color;
};

}  // namespace

// The QIcon owns the engine and deletes it with the last icon sharing it, so do not keep or delete
// it elsewhere. An icon made with an unknown name is still not null, so isNull() cannot tell
// whether a name exists. The colour is fixed here: another colour needs another icon.
QIcon namedIcon(const QString& name, const QColor& color) {
    return QIcon(new OutlineIconEngine(name, color));
}

// A snapshot, unlike namedIcon: the picture is rendered once, and a new colour or size needs a new
// pixmap. With a parent, the parent deletes the label; without one, the caller has to.
QLabel* namedIconLabel(const QString& name, const QColor& color, int size, QWidget* parent) {
    auto* view = new QLabel(parent);
    view->setFixedSize(size, size);
    // The ratio comes from the label once it has its parent: a 20 px label at 1.5 gets 30 device
    // pixels. Nothing here renders it again if the ratio changes later.
    view->setPixmap(namedIconPixmap(name, color, size, view->devicePixelRatioF()));
    return view;
}

}  // namespace vantrel

/*
 * Canned powercfg answers for the tests to feed in place of a real run, in three groups: the sleep
 * states, the standby timeout query and the pending power requests. Each group has English and
 * French texts, because headings and labels are translated while GUIDs, aliases and request
 * section names are not. The timeout answers share a long head per language, kept in a macro that
 * is undefined once its last user is built. Within a group the texts differ in the one fact a
 * reading has to find, such as which heading a state stands under or which index is zero.
 */
#pragma once

// powercfg as an English and a French Windows print it (line ends as PowerShell hands them over).

namespace vantrel::testing::powercfg {

// Standby (S3) is available here, yet S1, S2 and S0 appear further down in the same "Standby ("
// form. A reading therefore has to know which heading a line stands under; finding the word
// anywhere in the text proves nothing. States are indented by four spaces, the reasons below them
// by eight.
inline constexpr char kStatesEnglish[] =
    "The following sleep states are available on this system:\r\n"
    "    Standby (S3)\r\n"
    "    Hibernate\r\n"
    "    Hybrid Sleep\r\n"
    "    Fast Startup\r\n"
    "\r\n"
    "The following sleep states are not available on this system:\r\n"
    "    Standby (S1)\r\n"
    "        The system firmware does not support this standby state.\r\n"
    "\r\n"
    "    Standby (S2)\r\n"
    "        The system firmware does not support this standby state.\r\n"
    "\r\n"
    "    Standby (S0 Low Power Idle)\r\n"
    "        The system firmware does not support this standby state.\r\n";

// Only hibernation: every standby state is listed, but under the heading of the missing ones.
inline constexpr char kStatesEnglishNone[] =
    "The following sleep states are available on this system:\r\n"
    "    Hibernate\r\n"
    "\r\n"
    "The following sleep states are not available on this system:\r\n"
    "    Standby (S1)\r\n"
    "        The system firmware does not support this standby state.\r\n"
    "        An internal system component has disabled this standby state.\r\n"
    "            Graphics\r\n"
    "    Standby (S3)\r\n"
    "        The system firmware does not support this standby state.\r\n"
    "    Standby (S0 Low Power Idle)\r\n"
    "        The system firmware does not support this standby state.\r\n"
    "    Hybrid Sleep\r\n"
    "        Standby (S3) is not available.\r\n";

// In French, hibernation ("Veille prolongée") and hybrid sleep ("Veille hybride") start with the
// same word as standby, so only the parenthesis in "Veille (S3)" marks a real standby state. The
// two headings differ only by "ne sont pas".
inline constexpr char kStatesFrench[] =
    "Les états de veille suivants sont disponibles sur ce système :\r\n"
    "    Veille (S3)\r\n"
    "    Veille prolongée\r\n"
    "    Veille hybride\r\n"
    "    Démarrage rapide\r\n"
    "\r\n"
    "Les états de veille suivants ne sont pas disponibles sur ce système :\r\n"
    "    Veille (S1)\r\n"
    "        Le microprogramme système ne prend pas en charge cet état de veille.\r\n"
    "\r\n"
    "    Veille (S0 Faible consommation inactive)\r\n"
    "        Le microprogramme système ne prend pas en charge cet état de veille.\r\n";

// No standby state is available, though "Veille prolongée" stands under the first heading and
// would pass for one if only the word "Veille" were looked for. The last reason line names S3 once
// more, inside a sentence and not as a state.
inline constexpr char kStatesFrenchNone[] =
    "Les états de veille suivants sont disponibles sur ce système :\r\n"
    "    Veille prolongée\r\n"
    "    Démarrage rapide\r\n"
    "\r\n"
    "Les états de veille suivants ne sont pas disponibles sur ce système :\r\n"
    "    Veille (S1)\r\n"
    "        Le microprogramme système ne prend pas en charge cet état de veille.\r\n"
    "    Veille (S3)\r\n"
    "        Le microprogramme système ne prend pas en charge cet état de veille.\r\n"
    "    Veille hybride\r\n"
    "        La veille (S3) n'est pas disponible.\r\n";

// A macro, since only string literals can be joined with the lines that follow; a constexpr array
// could not be. The head already holds three hexadecimal values, so the timeout is not the first
// such number in the answer.
#define VANTREL_STANDBY_QUERY_HEAD                                                    \
    "Power Scheme GUID: 381b4222-f694-41f0-9685-ff5bb260df2e  (Balanced)\r\n"         \
    "  GUID Alias: SCHEME_BALANCED\r\n"                                               \
    "  Subgroup GUID: 238c9fa8-0aad-41ed-83f4-97be242c8f20  (Sleep)\r\n"              \
    "    GUID Alias: SUB_SLEEP\r\n"                                                   \
    "    Power Setting GUID: 29f6c1db-86da-48c5-9fdb-f2b67b1f44da  (Sleep after)\r\n" \
    "      GUID Alias: STANDBYIDLE\r\n"                                               \
    "      Minimum Possible Setting: 0x00000000\r\n"                                  \
    "      Maximum Possible Setting: 0xffffffff\r\n"                                  \
    "      Possible Settings increment: 0x00000001\r\n"                               \
    "      Possible Settings units: Seconds\r\n"

// The index counts seconds, as the units line says: 0x708 is 1800, so 30 minutes on mains power,
// and 0x384 is 900, so 15 minutes on battery. The mains line comes first.
inline constexpr char kStandbyThirtyMinutes[] = VANTREL_STANDBY_QUERY_HEAD
    "    Current AC Power Setting Index: 0x00000708\r\n"
    "    Current DC Power Setting Index: 0x00000384\r\n";

// Zero turns the mains timeout off. The battery keeps its 900 seconds, so a reading that took the
// wrong line would report 15 minutes instead of never.
inline constexpr char kStandbyNever[] = VANTREL_STANDBY_QUERY_HEAD
    "    Current AC Power Setting Index: 0x00000000\r\n"
    "    Current DC Power Setting Index: 0x00000384\r\n";

#undef VANTREL_STANDBY_QUERY_HEAD

// Same GUIDs and aliases as the English head, with translated labels and a space before each
// colon. Where a label runs over two literals, as in "Utilisation normale", the text itself has no
// line break there.
#define VANTREL_STANDBY_QUERY_HEAD_FRENCH                                                                \
    "GUID du modèle de gestion de l'alimentation : 381b4222-f694-41f0-9685-ff5bb260df2e  (Utilisation " \
    "normale)\r\n"                                                                                       \
    "  Alias GUID : SCHEME_BALANCED\r\n"                                                                 \
    "  GUID du sous-groupe : 238c9fa8-0aad-41ed-83f4-97be242c8f20  (Veille)\r\n"                         \
    "    Alias GUID : SUB_SLEEP\r\n"                                                                     \
    "    GUID du paramètre d'alimentation : 29f6c1db-86da-48c5-9fdb-f2b67b1f44da  (Mettre en veille "   \
    "après)\r\n"                                                                                        \
    "      Alias GUID : STANDBYIDLE\r\n"                                                                 \
    "      Paramètre minimal possible : 0x00000000\r\n"                                                 \
    "      Paramètre maximal possible : 0xffffffff\r\n"                                                 \
    "      Incrément de paramètre possible : 0x00000001\r\n"                                           \
    "      Unités de paramètre possibles : Secondes\r\n"

// The French twin of kStandbyNever: zero on mains ("secteur"), 900 seconds on battery ("sur
// batterie").
inline constexpr char kStandbyFrench[] = VANTREL_STANDBY_QUERY_HEAD_FRENCH
    "    Index de paramètre d'alimentation secteur actuel : 0x00000000\r\n"
    "    Index de paramètre d'alimentation sur batterie actuel : 0x00000384\r\n";

// The zero now sits on the battery line and mains has 1800 seconds, so mixing up the two lines
// would turn 30 minutes into never.
inline constexpr char kStandbyFrenchThirtyMinutes[] = VANTREL_STANDBY_QUERY_HEAD_FRENCH
    "    Index de paramètre d'alimentation secteur actuel : 0x00000708\r\n"
    "    Index de paramètre d'alimentation sur batterie actuel : 0x00000000\r\n";

// The answer cut before the battery index: not a whole reading.
inline constexpr char kStandbyFrenchCut[] =
    VANTREL_STANDBY_QUERY_HEAD_FRENCH "    Index de paramètre d'alimentation secteur actuel : 0x00000708\r\n";

#undef VANTREL_STANDBY_QUERY_HEAD_FRENCH

// Six sections, each a heading at the start of a line followed by "None." and, except after the
// last, a blank line.
inline constexpr char kRequestsNone[] =
    "DISPLAY:\r\nNone.\r\n\r\nSYSTEM:\r\nNone.\r\n\r\nAWAYMODE:\r\nNone.\r\n\r\nEXECUTION:\r\nNone.\r\n\r\n"
    "PERFBOOST:\r\nNone.\r\n\r\nACTIVELOCKSCREEN:\r\nNone.\r\n";

// Only "None." is translated, to "Aucun."; the section headings stay as in English. A check for
// the English word alone would take every section here for a pending request.
inline constexpr char kRequestsNoneFrench[] =
    "DISPLAY:\r\nAucun.\r\n\r\nSYSTEM:\r\nAucun.\r\n\r\nAWAYMODE:\r\nAucun.\r\n\r\nEXECUTION:\r\nAucun."
    "\r\n\r\n"
    "PERFBOOST:\r\nAucun.\r\n\r\nACTIVELOCKSCREEN:\r\nAucun.\r\n";

// Steam twice, Discord once; a driver line that names no program.
inline constexpr char kRequestsPrograms[] =
    "DISPLAY:\r\nNone.\r\n\r\n"
    "SYSTEM:\r\n"
    "[DRIVER] Realtek High Definition Audio "
    "(HDAUDIO\\FUNC_01&VEN_10EC&DEV_0887&SUBSYS_10438445&REV_1003\\4&2f8d2a9b&0&"
    "0001)\r\n"
    "An audio stream is currently in use.\r\n"
    "[PROCESS] \\Device\\HarddiskVolume3\\Program Files (x86)\\Steam\\steam.exe\r\n"
    "[PROCESS] \\Device\\HarddiskVolume3\\Program Files\\Discord\\Discord.exe\r\n"
    "[PROCESS] \\Device\\HarddiskVolume3\\Program Files (x86)\\Steam\\steam.exe\r\n"
    "\r\n"
    "AWAYMODE:\r\nNone.\r\n\r\nEXECUTION:\r\nNone.\r\n\r\nPERFBOOST:\r\nNone.\r\n\r\nACTIVELOCKSCREEN:"
    "\r\nNone.\r\n";

// Something does hold the system awake, but no [PROCESS] line says which program, so there is a
// request and no name to show. The answer also stops after AWAYMODE, with three sections instead
// of six.
inline constexpr char kRequestsDriverOnly[] =
    "DISPLAY:\r\nNone.\r\n\r\n"
    "SYSTEM:\r\n"
    "[DRIVER] Realtek High Definition Audio (HDAUDIO\\FUNC_01&VEN_10EC&DEV_0887\\4&2f8d2a9b&0&0001)\r\n"
    "An audio stream is currently in use.\r\n"
    "\r\n"
    "AWAYMODE:\r\nNone.\r\n";

}  // namespace vantrel::testing::powercfg

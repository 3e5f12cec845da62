/*
 * Supplies one constant JSON document for tests that need a realistic sensor tree without running
 * a monitor. The tree nests from the computer to devices, then to groups such as Temperatures or
 * Powers, and ends in sensor rows. Only those rows carry a "Type", so a reader has to descend
 * recursively and take the hardware name from an ancestor. Depth varies: the board's sensors sit
 * one level lower than the others, beneath the chip node.
 */
#pragma once

// A sensor tree as the hardware monitor publishes it for a desktop PC: a processor, a motherboard with
// its Super I/O chip, a graphics card and an NVMe drive, with the summary rows (Min, Max) and limit
// sensors a real tree carries.

namespace vantrel::testing {

// Several details are there to exercise a parser, so keep them when editing. Values are text with
// a decimal comma and a unit, as in "47,3 °C", which a C-locale number conversion would not read
// in full. "CPU Package" occurs as both a temperature and a power, so the name alone does not
// identify a sensor. The "Max" row and the limit rows, such as 95,0 for the board and 82,0 for the
// drive, are typed as temperatures although they are not live readings. The graphics card's name
// contains a double space. The raw string needs no escaping and ends at its json delimiter.
inline constexpr const char* kDesktopSensorTree = R"json({
  "id": 0, "Text": "Sensor", "Min": "Min", "Value": "Value", "Max": "Max", "ImageURL": "",
  "Children": [{
    "id": 1, "Text": "DESKTOP-PC", "ImageURL": "images_icon/computer.png",
    "Children": [
      { "id": 2, "Text": "AMD Ryzen 7 5800X", "ImageURL": "images_icon/cpu.png", "Children": [
        { "id": 3, "Text": "Temperatures", "ImageURL": "images_icon/temperature.png", "Children": [
          { "id": 4, "Text": "Core (Tctl/Tdie)", "Type": "Temperature", "Value": "47,3 °C", "Min": "35,0 °C", "Max": "80,1 °C", "ImageURL": "images/transparent.png" },
          { "id": 5, "Text": "CPU Package", "Type": "Temperature", "Value": "45,5 °C", "ImageURL": "images/transparent.png" },
          { "id": 6, "Text": "Max", "Type": "Temperature", "Value": "80 °C", "ImageURL": "" }
        ]},
        { "id": 7, "Text": "Powers", "ImageURL": "images_icon/power.png", "Children": [
          { "id": 8, "Text": "CPU Package", "Type": "Power", "Value": "88,4 W", "ImageURL": "images/transparent.png" },
          { "id": 9, "Text": "CPU DRAM", "Type": "Power", "Value": "4,1 W", "ImageURL": "images/transparent.png" }
        ]}
      ]},
      { "id": 10, "Text": "ASUS ROG STRIX B550-F GAMING", "ImageURL": "images_icon/mainboard.png", "Children": [
        { "id": 11, "Text": "Nuvoton NCT6798D", "ImageURL": "images_icon/chip.png", "Children": [
          { "id": 12, "Text": "Temperatures", "ImageURL": "images_icon/temperature.png", "Children": [
            { "id": 13, "Text": "System", "Type": "Temperature", "Value": "33,0 °C", "ImageURL": "images/transparent.png" },
            { "id": 14, "Text": "Chipset", "Type": "Temperature", "Value": "48,0 °C", "ImageURL": "images/transparent.png" },
            { "id": 15, "Text": "Temperature Limit", "Type": "Temperature", "Value": "95,0 °C", "ImageURL": "images/transparent.png" }
          ]},
          { "id": 16, "Text": "Fans", "ImageURL": "images_icon/fan.png", "Children": [
            { "id": 17, "Text": "Fan #1", "Type": "Fan", "Value": "1200 RPM", "ImageURL": "images/transparent.png" }
          ]}
        ]}
      ]},
      { "id": 18, "Text": "NVIDIA GeForce  RTX 3080", "ImageURL": "images_icon/nvidia.png", "Children": [
        { "id": 19, "Text": "Temperatures", "ImageURL": "images_icon/temperature.png", "Children": [
          { "id": 20, "Text": "GPU Core", "Type": "Temperature", "Value": "60,0 °C", "ImageURL": "images/transparent.png" },
          { "id": 21, "Text": "GPU Hot Spot", "Type": "Temperature", "Value": "75,0 °C", "ImageURL": "images/transparent.png" },
          { "id": 22, "Text": "GPU Memory Junction", "Type": "Temperature", "Value": "80,0 °C", "ImageURL": "images/transparent.png" }
        ]},
        { "id": 23, "Text": "Powers", "ImageURL": "images_icon/power.png", "Children": [
          { "id": 24, "Text": "GPU Power", "Type": "Power", "Value": "250,5 W", "ImageURL": "images/transparent.png" },
          { "id": 25, "Text": "GPU Memory", "Type": "Power", "Value": "30,0 W", "ImageURL": "images/transparent.png" }
        ]}
      ]},
      { "id": 26, "Text": "Samsung SSD 980 PRO 1TB", "ImageURL": "images_icon/nvme.png", "Children": [
        { "id": 27, "Text": "Temperatures", "ImageURL": "images_icon/temperature.png", "Children": [
          { "id": 28, "Text": "Composite Temperature", "Type": "Temperature", "Value": "38,0 °C", "ImageURL": "images/transparent.png" },
          { "id": 29, "Text": "Warning Composite Temperature", "Type": "Temperature", "Value": "82,0 °C", "ImageURL": "images/transparent.png" }
        ]}
      ]}
    ]
  }]
})json";

}  // namespace vantrel::testing

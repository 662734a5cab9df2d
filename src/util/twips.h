#pragma once

// Window bounds and control layouts are kept in twips (1/1440 inch), as the stored settings are.
constexpr double TwipsPerInch = 1440.0;

constexpr double TwipsToPixels(double twips, double dpi)
{
    return twips * dpi / TwipsPerInch;
}

constexpr double PixelsToTwips(double pixels, double dpi)
{
    return pixels * TwipsPerInch / dpi;
}

# Sourced by render.sh and preview.sh: a private fontconfig setup that sees only
# Debian's unhinted Roboto fonts and renders text with fixed settings (grey-scale
# anti-aliasing, no hinting), so pictures do not depend on the machine's fonts.
# Expects $work (a scratch directory) to be set.
font_dir=/usr/share/fonts/truetype/roboto/unhinted
cat > "$work/fonts.conf" <<FONTCONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>$font_dir</dir>
  <cachedir>$work/fc-cache</cachedir>
  <match target="font">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="hinting" mode="assign"><bool>false</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintnone</const></edit>
    <edit name="rgba" mode="assign"><const>none</const></edit>
    <edit name="lcdfilter" mode="assign"><const>lcdnone</const></edit>
    <edit name="embeddedbitmap" mode="assign"><bool>false</bool></edit>
  </match>
</fontconfig>
FONTCONF
export FONTCONFIG_FILE="$work/fonts.conf"
export LC_ALL=C.UTF-8

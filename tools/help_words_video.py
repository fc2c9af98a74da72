"""What the video modules do to the picture, in more words than their family
gives them, and what their own inlets do, with their ranges. Read by
make-help-pages; a module or an inlet not named here keeps the family's words."""

MODULES = {
    871: "Video Player plays video files from its list, with their sound on its audio outlets. Open a file with its panel's command \"Open a video file\" (click the picture in the rack), drop one on the picture, or double-click the module for its list of files; \"video out\" gives each picture at the file's own frame rate times \"speed\".",
    506: "Video Device Out shows the pictures wired into it in a window of its own, on the display chosen in \"screen\", windowed or full screen: the screen output of a patch. The rack's outlet module \"Video Out\" only passes pictures out of the rack.",
    504: "Video Out passes the pictures wired into it out of the rack, to the rack that follows; it shows nothing itself. To see pictures on a screen or projector, use \"Video Device Out\".",
    531: "Solarize inverts the colours of the bright parts of the picture: at 0 the picture passes unchanged, a small value inverts only the brightest pixels, and 1.0 inverts every pixel (a full negative of the picture).",
    535: "Gray Scale turns the picture into greys: each pixel becomes its own brightness.",
    524: "RGB sets the strength of the red, green and blue of the picture: 1 keeps a colour, 0 takes it out.",
    526: "Saturation makes the colours paler or stronger: 0 gives greys, about 0.35 keeps the colours as they are, 1 makes them much stronger.",
    528: "Contrast pushes the pixels away from the middle grey: 0 keeps the picture, 1 gives the strongest contrast.",
    536: "Lightness makes the picture darker or lighter: 0.5 keeps it, 0 makes it almost black, 1 white.",
    532: "Posterize reduces the number of shades of each colour, for a flat, poster-like picture: 0 keeps the picture, higher values give fewer shades.",
    533: "Extract keeps only the pixels near the \"extract\" colour and makes every other pixel black; \"tolerance\" says how near.",
    534: "Exclude makes the pixels near the \"exclude\" colour black and lets every other pixel through; \"tolerance\" says how near.",
    692: "Subtract takes the \"subtract\" colour away from every pixel, channel by channel; nothing goes below black.",
    546: "Black & White turns every pixel black or white: black where its brightness is below \"threshold\", white elsewhere.",
    632: "Threshold keeps the pixels brighter than \"threshold\" and makes the others black; \"inverse\" keeps the darker ones instead.",
    556: "random noise adds grain to the picture: \"amount\" from 0 (none) to 1 (strong); \"black and white\" makes the grain grey instead of coloured.",
    669: "Change Pixel swaps the red, green and blue of every pixel in the order \"mode\" names, or turns the picture into its YUV values.",
    514: "Semi Opaque keeps only every few rows and columns of the picture and fills the rest with \"backcolor\", for a screen-door look.",
    660: "Split Light brightens the picture and lifts its bright pixels upwards, like light running up the picture.",
    628: "Dilate turns the picture black and white at \"threshold\" and grows its white areas by one pixel for each iteration.",
    629: "Erode turns the picture black and white at \"threshold\" and shrinks its white areas by one pixel for each iteration.",
    630: "Contour turns the picture black and white at \"threshold\" and keeps only the inner edges of its white areas, \"width\" pixels wide.",
    512: "Flip H turns the picture left to right, as in a mirror.",
    513: "Flip V turns the picture upside down.",
    537: "Mirror V keeps the left half of the picture and mirrors it onto the right half.",
    538: "Mirror H keeps the top half of the picture and mirrors it onto the bottom half.",
    540: "Blur softens the picture: \"blur\" from 0 (sharp, unchanged) to 1 (the softest), in ten steps.",
    523: "Mosaic turns the picture into square blocks of one colour each, \"size\" pixels wide (1 keeps the picture).",
    539: "Tile shows the whole picture \"number\" times across and down, each copy made smaller to fit.",
    541: "CrossFade mixes its two pictures: \"cross\" at 0 shows the first, at 1 the second, in between a blend of both.",
    542: "Dimmer darkens the picture: \"dimmer\" at 1 keeps it, at 0 it is black.",
    599: "Delay gives each picture again \"delay\" frames later (0 to 100; 0 passes it at once).",
    577: "Thru passes the picture on unchanged, for a wire to split or to rename.",
    590: "Selector passes one of its pictures: \"selector\" names which, from 1 to the number of its video inlets.",
    575: "Aspect Ratio crops the picture to the width to height ratio chosen in \"ratio\" (16:9, 4:3, 1:1 and others).",
    548: "Resize gives the picture at \"width\" (10 to 4096) x \"height\" (10 to 2160) pixels; with \"keep aspect ratio\" on, it is cropped to keep its shape.",
    505: "Video Device In gives the pictures of a camera of this computer: \"camera\" chooses it from \"camera list\", \"on\" starts and stops it.",
    503: "Video In brings the pictures that reach the rack from the rack before it into the patch.",
    515: "Crop keeps the part of the picture between its two corners, \"point source 1\" (top left) and \"point source 2\" (bottom right), each from 0 to 1 of the picture's width and height; with \"keep original size\" on, that part is stretched to fill the picture.",
    682: "Fish Eye bends the picture inside a round lens centred at \"lens center x\" and \"lens center y\" (0 to 1 across and down) of \"lens radius\" (0 to 1); \"lens factor x\" and \"lens factor y\", from -1 to 1, say how much and which way.",
    511: "Combine mixes its two pictures pixel by pixel in the way \"combine type\" names: added, half and half, subtracted, their difference, the larger or the smaller, their bits ANDed, ORed or XORed, or the first picture's black, white, red, green or blue parts replaced by the second (\"tolerance\", 0 to 1, says how near a colour must be).",
    687: "OpenGL Shader draws its picture with a fragment shader (an ISF file or its own text, edited in its editor); each input the shader declares becomes an inlet.",
}

# Per module, what its own inlets do; the inlets all modules share keep the common words.
HINTS = {
    531: {  # Solarize
        "solarize": "How much of the picture is inverted, from 0 to 1: 0 passes it unchanged, 1.0 inverts every pixel (the negative).",
    },
    524: {  # RGB
        "r": "The strength of the red, from 0 (none) to 1 (as it is).",
        "g": "The strength of the green, from 0 (none) to 1 (as it is).",
        "b": "The strength of the blue, from 0 (none) to 1 (as it is).",
    },
    526: {  # Saturation
        "saturation": "From 0 (greys) to 1 (strongest colours); about 0.35 keeps the colours.",
    },
    528: {  # Contrast
        "contrast": "From 0 (the picture as it is) to 1 (the strongest contrast).",
    },
    536: {  # Lightness
        "lightness": "From 0 (almost black) through 0.5 (unchanged) to 1 (white).",
    },
    532: {  # Posterize
        "posterize": "From 0 (unchanged) to 1 (the fewest shades).",
    },
    546: {  # Black & White
        "threshold": "The brightness, from 0 to 1, below which a pixel becomes black.",
    },
    632: {  # Threshold
        "threshold": "The brightness, from 0 to 1, that a pixel must pass to be kept.",
        "inverse": "On: the darker pixels are kept instead.",
    },
    533: {  # Extract
        "extract": "The colour whose pixels are kept.",
        "tolerance": "How far, from 0 (exactly) to 1 (anything), a pixel may be from the colour.",
    },
    534: {  # Exclude
        "exclude": "The colour whose pixels become black.",
        "tolerance": "How far, from 0 (exactly) to 1 (anything), a pixel may be from the colour.",
    },
    692: {  # Subtract
        "subtract": "The colour taken away from every pixel.",
    },
    506: {  # Video Device Out
        "toggle fullscreen": "Switches the output window to full screen and back (a double-click on the window does the same).",
        "screen": "The display the window shows on: \"not defined\" leaves it where it is, 1 to 16 name the displays.",
        "full screen at startup": "On: the window goes full screen when the workspace opens.",
    },
    540: {  # Blur
        "blur": "From 0 (sharp) to 1 (the softest).",
    },
    523: {  # Mosaic
        "size": "The side of a block, from 1 to 1000 pixels.",
    },
    539: {  # Tile
        "number": "How many copies across and down, from 1 to 50.",
    },
    541: {  # CrossFade
        "cross": "From 0 (the first picture) to 1 (the second).",
    },
    542: {  # Dimmer
        "dimmer": "From 0 (black) to 1 (the picture as it is).",
    },
    599: {  # Delay
        "delay": "How many frames later each picture comes, from 0 to 100.",
    },
    590: {  # Selector
        "selector": "The video inlet whose picture passes, from 1 to the number of video inlets.",
    },
    871: {  # Video Player
        "speed": "The playing speed, from 0 (the picture holds) to 10; 1 is the file's own speed.",
        "dimmer": "The brightness of the pictures given, from 0 (black) to 1 (as they are).",
        "freeze frame on stop": "On: when the player stops, its last picture stays on \"video out\".",
        "start pos": "Where playing starts, as a part of the file from 0 (its start) to 1 (its end).",
        "end pos": "Where playing ends, as a part of the file from 0 to 1.",
        "pos": "Where the player is in the file, from 0 to 1; set it to jump there.",
        "show list": "Shows or hides the window of the player's list of files.",
        "add file name": "A file name to add to the list; the player plays it.",
    },
}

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

# ---- Placing the picture: crops, scaling, turning, moving and masks ------------------------
MODULES.update({
    527: "Crop resize gives only the part of the picture between its two corners, as a smaller picture of that part's own size (nothing is stretched); each corner is from 0 to 1 of the picture's width and height.",
    597: "Vignette shrinks or stretches the whole picture into the rectangle between its two corners, \"point dest 1\" (top left) and \"point dest 2\" (bottom right), each from 0 to 1 of the picture's width and height, and makes everything around it black.",
    518: "Mapping Scale makes the picture smaller or larger about the point \"center point x\", \"center point y\": \"scale\" 1 keeps it, 0.5 gives it half its size with black around it, 2 zooms in twice.",
    517: "Mapping Rotation turns the picture about the point \"center x\", \"center y\" by \"angle\", in whole turns: 0.25 a quarter turn clockwise, -0.25 the other way, 0 and 1 none; the corners that come from outside the picture are black.",
    596: "Mapping Rotation Simple turns or flips the picture by quarter turns without loss: \"270\" turns it a quarter turn clockwise (the picture becomes as tall as it was wide), \"180\" turns it upside down, \"90\" mirrors it across its diagonal (top left to bottom right) and \"360\" passes it unchanged.",
    522: "Mapping Shearing slants the picture: \"shearing x\" slides its rows sideways, more the lower they are, \"shearing y\" slides its columns up or down; at 0 the picture is straight, and the slanted picture is fitted back into the frame.",
    519: "Mapping Translation moves the picture across the frame by \"X\" of its width and \"Y\" of its height (from -1 to 1; 0.5 moves it half its width to the right or half its height down); what it leaves is black.",
    516: "Mapping Path keeps the picture only inside a shape and makes the rest black: the shape joins the points whose positions are in \"array X\" and \"array Y\" (0 to 1 across and down), with straight sides or, with \"smooth curves\" on, as a rounded closed curve. With fewer than three points the picture passes whole.",
    554: "Mapping Path Mask blacks out the picture inside a shape and keeps the rest: the shape joins the points whose positions are in \"array X\" and \"array Y\" (0 to 1 across and down), with straight sides or, with \"smooth curves\" on, as a rounded closed curve.",
    870: "Mapping Projection warps the picture onto a grid of points you move in its panel, for projecting onto surfaces that are not flat or not square to the projector: the picture is cut into \"nb lines\" x \"nb columns\" equal cells and each cell is drawn, in perspective, into the four-sided shape its moved corner points make.",
    520: "Mapping Perpective moves the four corners of the picture to where you drag them in its panel, drawing the picture in perspective between them: the usual way to fit a picture onto a screen or a wall seen at an angle.",
    892: "Mapping Grid bends the picture onto a grid of points you move in its panel: the picture is cut into \"nb lines\" x \"nb columns\" equal cells and each cell is stretched smoothly (without perspective) into the shape its moved corner points make.",
})

_CORNERS = {
    "point source 1 x": "The left edge of the part kept, from 0 (the picture's left) to 1 (its right).",
    "point source 1 y": "The top edge of the part kept, from 0 (the picture's top) to 1 (its bottom).",
    "point source 2 x": "The right edge of the part kept, from 0 (the picture's left) to 1 (its right).",
    "point source 2 y": "The bottom edge of the part kept, from 0 (the picture's top) to 1 (its bottom).",
}
_GRID = {
    "nb lines": "How many rows of cells the picture is cut into, from 1 to the number chosen when the module was placed.",
    "nb columns": "How many columns of cells the picture is cut into, from 1 to the number chosen when the module was placed.",
    "array x": "Where the grid's points are across the output, one value a point from 0 (left) to 1 (right), row by row; the panel writes them as you drag.",
    "array y": "Where the grid's points are down the output, one value a point from 0 (top) to 1 (bottom), row by row; the panel writes them as you drag.",
    "draw grid": "On: the grid's lines and points are drawn over the picture, to see them while placing them.",
    "hi quality": "On: each output pixel blends the four source pixels around it (smoother); off: it takes the nearest one (faster).",
}
_PATH = {
    "array x": "The points' positions across the picture, one value a point, from 0 (left) to 1 (right).",
    "array y": "The points' positions down the picture, one value a point, from 0 (top) to 1 (bottom).",
    "smooth curves": "On: the shape is a rounded curve through the middles of its sides; off: straight sides from point to point.",
}
HINTS.update({
    515: dict(_CORNERS, **{"keep original size": "On: the part kept is stretched to fill the whole picture; off: it stays where it was, with black around it."}),
    527: dict(_CORNERS),
    597: {
        "point dest 1 x": "The left edge of the rectangle the picture goes into, from 0 (left) to 1 (right).",
        "point dest 1 y": "The top edge of the rectangle the picture goes into, from 0 (top) to 1 (bottom).",
        "point dest 2 x": "The right edge of the rectangle the picture goes into, from 0 (left) to 1 (right).",
        "point dest 2 y": "The bottom edge of the rectangle the picture goes into, from 0 (top) to 1 (bottom).",
    },
    518: {
        "scale": "The size of the picture, from 0 (nothing shows) through 1 (as it is) to 10 (ten times larger).",
        "center point x": "Where the centre of the scaling is across the picture: 0 its left edge, 0.5 its middle, 1 its right edge (from -0.5 to 1.5).",
        "center point y": "Where the centre of the scaling is down the picture: 0 its top, 0.5 its middle, 1 its bottom (from -0.5 to 1.5).",
    },
    517: {
        "angle": "How far the picture turns, from -1 to 1 of a whole turn: 0.25 a quarter turn clockwise, 0.5 half a turn, negative values the other way.",
        "center x": "The centre of the turn across the picture, from 0 (left) to 1 (right); 0.5 is the middle.",
        "center y": "The centre of the turn down the picture, from 0 (top) to 1 (bottom); 0.5 is the middle.",
    },
    596: {
        "angle": "\"270\" a quarter turn clockwise, \"180\" upside down, \"90\" mirrored across the diagonal, \"360\" unchanged.",
    },
    522: {
        "shearing x": "How far the rows slide sideways, from -1 to 1 (either way); 0 keeps them straight.",
        "shearing y": "How far the columns slide up or down, from -1 to 1 (either way); 0 keeps them straight.",
    },
    519: {
        "x": "The move across, from -1 (a whole width to the left) through 0 (none) to 1 (a whole width to the right).",
        "y": "The move down, from -1 (a whole height up) through 0 (none) to 1 (a whole height down).",
    },
    516: dict(_PATH),
    554: dict(_PATH),
    870: dict(_GRID),
    520: {k: v for k, v in _GRID.items() if k not in ("nb lines", "nb columns")},
    892: dict(_GRID),
})

# ---- Softening, texture and time ---------------------------------------------------------------
MODULES.update({
    525: "Anti Aliasing smooths the picture a little: each pixel is blended with its neighbours, which softens jagged edges and fine noise.",
    557: "Convolution recomputes each pixel from its neighbours with the weights of \"matrix\": a square of values read row by row (9 values for 3 x 3, 25 for 5 x 5), the middle one for the pixel itself; the weighted sum is divided by one plus the sum of the weights. Pixels too near the edge for the whole square are black.",
    643: "Shuffle Pix swaps pixels with others nearby at random, for a grainy, scattered look: \"amount\" says how many pixels move, \"width\" how far.",
    529: "Spray scatters the picture: each pixel is taken from a random place near it, as if sprayed; \"spray\" from 0 (the picture as it is) to 1 (scattered widest). The pattern is drawn again when \"spray\" changes.",
    659: "Height Map lifts each pixel up the picture by its brightness, the brightest the highest, like a relief of the picture seen at an angle; negative values push them down instead.",
    665: "Soft Border fades the picture's edges into transparency: \"left\", \"right\", \"top\" and \"bottom\" say how wide each faded edge is, from 0 (none) to 1 (the whole picture). It shows when the picture is laid over another one.",
    549: "Blur Smoother makes each pixel follow its new colour slowly instead of at once, which smooths flicker and leaves trails: \"attack\" slows how fast pixels brighten, \"release\" how fast they darken; both at 0 pass the picture unchanged.",
    685: "Tray leaves fading trails behind everything that moves: each picture is laid over the fading memory of the ones before; \"release\" from 0 (no trail) to 1 (trails that never fade).",
    530: "Seamless blends the picture's top rows into its bottom row and its left columns into its right ones, so that copies of it put side by side (with Tile) meet without a visible seam; \"seamless\" says over how much of the picture.",
    545: "Pixels Distrib turns the picture into black and white dots whose density follows its brightness (error diffusion), like a printed picture: light parts have many white dots, dark parts few.",
    684: "Bands cuts the picture into \"num bands\" bands side by side (\"vertical\") or one above the other (\"horizontal\") with black gaps between them; \"gap\" says how wide the gaps are.",
    683: "Shuffle cuts the picture into \"num divisions\" x \"num divisions\" squares and puts them back in a random order, like a sliding puzzle; \"shuffle\" draws a new order.",
})
HINTS.update({
    557: {"matrix": "The weights, row by row: a square number of values (9 for 3 x 3, up to 63 x 63). A lone 1 in the middle gives the picture at half brightness; weights that add up to 0 (8 in the middle, -1 around it) find the edges; an empty matrix gives black."},
    643: {
        "amount": "How many pixels are swapped, from 0 (none) to 1 (every one).",
        "width": "How far a pixel may go, from 0 (it stays) to 1 (as far as the picture's shorter side).",
    },
    529: {"spray": "How far the pixels are scattered, from 0 (not at all) to 1 (up to the picture's width)."},
    659: {"height map": "From -1 to 1: 0 passes the picture unchanged; the further from 0, the higher the bright pixels rise (positive values) or the lower they sink (negative values); at -1 or 1 the picture is black."},
    665: {
        "left": "The width of the faded left edge, from 0 (none) to 1 (the whole picture's width).",
        "right": "The width of the faded right edge, from 0 (none) to 1 (the whole picture's width).",
        "top": "The height of the faded top edge, from 0 (none) to 1 (the whole picture's height).",
        "bottom": "The height of the faded bottom edge, from 0 (none) to 1 (the whole picture's height).",
    },
    549: {
        "attack": "How slowly pixels get brighter, from 0 (at once) to 1 (the slowest).",
        "release": "How slowly pixels get darker, from 0 (at once) to 1 (the slowest).",
        "clear": "Forgets the trails: the memory starts again from black.",
    },
    685: {
        "release": "How long the trails last, from 0 (no trail: the picture as it is) to 1 (trails that never fade).",
        "max mode": "On: each pixel keeps the brighter of the new picture and the trail; off: the trail is added to the new picture.",
        "clear": "Forgets the trails: the memory starts again from black.",
    },
    530: {"seamless": "How much of the picture is blended at its edges, from 0 (the whole height and width) to 1 (a thin band, 1/129 of it)."},
    684: {
        "num bands": "How many bands, from 0 to 100; 0 or 1 passes the picture whole.",
        "gap": "The width of the gaps, from 0 (none: the picture passes whole) to 1 (the widest).",
        "direction": "\"vertical\": bands side by side; \"horizontal\": bands one above the other.",
    },
    683: {
        "num divisions": "How many squares across and down, from 1 (the picture as it is) to 100.",
        "shuffle": "Puts the squares in a new random order.",
    },
})

# ---- Mixing and making pictures ----------------------------------------------------------------
MODULES.update({
    690: "Concat puts its two pictures side by side (\"horizontal\": the first on the left) or one above the other (\"vertical\": the first on top) in one larger picture, neither of them scaled; black fills the rest. With one picture wired it passes alone.",
    576: "Alpha Mask shows its second picture where its first one, the \"mask\", is transparent, and black where the mask is opaque: a picture with holes cut out by the mask's transparency. Until both pictures arrive, no picture comes out.",
    574: "Incrust lays its second picture over the first, as a picture in the picture: \"scale\" sets its size, \"center point x\" and \"center point y\" where its centre goes, and \"merge mode\" whether it replaces the pixels under it or is added to them.",
    777: "Split cuts the picture into parts, side by side (\"vertical\") or one above the other (\"horizontal\"), one part on each video outlet; the \"position\" inlets say where each cut is, from 0 to 1 across or down. The number of outlets is chosen when the module is placed.",
    593: "Auto FadeIn fades the picture in from black each time its patch starts, over \"fade time\" milliseconds; after that the picture passes unchanged.",
    547: "Fill Color makes a picture of one colour, \"width\" x \"height\" pixels, in the colour of \"color\" and as bright as \"dimmer\"; \"on\" switches it off (no picture).",
})
HINTS.update({
    511: {
        "combine type": "How the two pictures meet: ADD adds them, ADD 50/50 averages them, SUB subtracts the second, DIFF shows white where they differ, MAX and MIN keep the lighter or the darker, AND, OR and XOR mix their bits, the \"replace\" types put the second where the first is black, white, red, green or blue, \"apply luminance\" darkens the first by the second's brightness, \"distance gray\" shows how different their brightness is.",
        "tolerance": "For the \"replace\" types, DIFF and \"distance gray contrasted\": how far a colour may be, from 0 (exactly) to 1 (anything).",
    },
    690: {"position": "\"horizontal\": side by side, the first on the left; \"vertical\": one above the other, the first on top."},
    576: {"mask": "The mask: where it is transparent the second picture shows, where it is opaque the output is black."},
    574: {
        "scale": "The size of the second picture, from 0 (nothing) through 0.5 (half its own size) and 1 (its own size) to 5.",
        "center point x": "Where the second picture's centre goes across the first, from 0 (left edge) to 1 (right edge), 0.5 the middle (from -1 to 2).",
        "center point y": "Where the second picture's centre goes down the first, from 0 (top) to 1 (bottom), 0.5 the middle (from -1 to 2).",
        "merge mode": "\"replace\": the second picture covers the first; \"add\": their colours are added.",
    },
    777: {
        "position": "Where each cut is, from 0 (left or top) to 1 (right or bottom): \"position 1\" is the first cut, \"position 2\" the next.",
        "direction": "\"vertical\": parts side by side; \"horizontal\": parts one above the other.",
        "keep original size": "On: each part keeps the whole picture's size, in its own place with black around it; off: each part is a smaller picture of its own size.",
    },
    593: {"fade time": "How long the fade from black lasts, from 0 (no fade) to 10000 milliseconds; 500 at first."},
    547: {
        "color": "The colour of the picture.",
        "dimmer": "How bright, from 0 (black) to 1 (the colour as it is).",
        "width": "The picture's width, from 5 to 4096 pixels.",
        "height": "The picture's height, from 5 to 2160 pixels.",
    },
})

# ---- Measuring the picture ------------------------------------------------------------------------
MODULES.update({
    631: "Get Size gives the width and the height, in pixels, of the pictures wired into it; the picture itself goes nowhere.",
    691: "Average Color gives the average colour of the whole picture, as a colour and as its red, green and blue from 0 to 1.",
    873: "Pixel Color gives the colour of the picture at the points whose positions are in \"X\" and \"Y\" (0 to 1 across and down; arrays give one colour a point), as colours and as red, green and blue from 0 to 1.",
    636: "Pixel Density cuts the picture into a grid of \"grid width\" x \"grid height\" cells and measures how much bright light each cell holds (pixels brighter than \"threshold\"), for following where light or movement is: it gives the grid, the centre of the light and the list of lit cells.",
})
HINTS.update({
    631: {
        "width": "The picture's width in pixels.",
        "height": "The picture's height in pixels.",
    },
    691: {
        "r": "The average red, from 0 to 1.",
        "g": "The average green, from 0 to 1.",
        "b": "The average blue, from 0 to 1.",
        "color": "The average colour.",
    },
    873: {
        "x": "Where each point is across the picture, from 0 (left) to 1 (right); an array gives several points.",
        "y": "Where each point is down the picture, from 0 (top) to 1 (bottom); an array gives several points.",
        "r": "The red at each point, from 0 to 1.",
        "g": "The green at each point, from 0 to 1.",
        "b": "The blue at each point, from 0 to 1.",
        "color": "The colour at each point.",
    },
    636: {
        "grid width": "How many cells across, from 1 to 1024.",
        "grid height": "How many cells down, from 1 to 1024.",
        "threshold": "The brightness, from 0 (black) to 1 (white), a pixel must pass to count.",
        "grid density": "How much light each cell holds, cell by cell and row by row: with \"auto scale\" on, from 0 to 1 of the brightest cell; off, the sum of the brightness (0 to 1) of its pixels that count.",
        "barycenter x": "Where the centre of the light is across the picture, from 0 (left) to 1 (right).",
        "barycenter y": "Where the centre of the light is down the picture, from 0 (top) to 1 (bottom).",
        "nb pixels": "How much light the whole picture holds: the sum of the brightness (0 to 1) of the pixels that count.",
        "array points x": "The centre of each lit cell across the picture, from 0 to 1.",
        "array points y": "The centre of each lit cell down the picture, from 0 to 1.",
        "array points density": "The light of each lit cell, from 0 to 1 of the brightest one.",
        "auto scale": "On: the grid's values are divided by the brightest cell's, so that it gives 1.",
        "contrasted": "On: each cell's value is squared, so that the brightest cells stand out.",
    },
})

# ---- Drawing on the picture --------------------------------------------------------------------
# Each drawing module draws over the picture wired into it (Fill Color gives one
# to draw on); an array on an inlet draws one item for each of its values.
_DRAW = ("over the picture wired into it; an array of positions draws one for each value, "
         "positions from 0 to 1 across and down the picture.")
MODULES.update({
    647: "Draw Pixel sets single pixels in \"color\" at \"X\", \"Y\" " + _DRAW,
    644: "Draw Line draws lines from \"X1\", \"Y1\" to \"X2\", \"Y2\" in \"color\" " + _DRAW,
    847: "Draw Line To draws, in \"color\" over the picture wired into it, a line from the point's last position to its new one each time \"X1\", \"Y1\" move: a line that follows a moving point. Positions are from 0 to 1 across and down the picture; arrays follow several points.",
    848: "Draw Line To Path joins the points of \"X1\", \"Y1\" one after another with lines in \"color\", one line through all of them, over the picture wired into it; positions from 0 to 1 across and down the picture.",
    645: "Draw Fill Rect draws filled rectangles from the corner \"X1\", \"Y1\" to the corner \"X2\", \"Y2\" in \"color\" " + _DRAW,
    646: "Draw Rect draws the outlines of rectangles from the corner \"X1\", \"Y1\" to the corner \"X2\", \"Y2\" in \"color\" " + _DRAW,
    648: "Draw Fill Ellipse draws filled ellipses inside the rectangles from \"X1\", \"Y1\" to \"X2\", \"Y2\" in \"color\" " + _DRAW,
    649: "Draw Ellipse draws the outlines of ellipses inside the rectangles from \"X1\", \"Y1\" to \"X2\", \"Y2\" in \"color\", \"thickness\" wide, " + _DRAW,
    874: "Draw Fill Circle draws filled round discs centred at \"X1\", \"Y1\", \"diameter\" wide, in \"color\" " + _DRAW,
    651: "Draw FillPath fills the shape whose corners are the points of \"X1\", \"Y1\" with \"color\" (its sides straight or, with \"smooth\" on, rounded) over the picture wired into it; positions from 0 to 1 across and down the picture.",
    652: "Draw Path draws a line through the points of \"X1\", \"Y1\" in \"color\", \"thickness\" wide, straight from point to point or, with \"smooth\" on, rounded, and back to the first with \"closed\" on, over the picture wired into it; positions from 0 to 1 across and down the picture.",
    650: "Draw Text writes \"text\" over the picture wired into it, in the \"font\", \"font size\", \"color\" and \"opacity\" chosen; \"X\" and \"Y\" move it from its place (0, 0: centred in the picture with \"H text align\" at \"center\"); a text of several lines with arrays of positions writes each line at its own place.",
})
_X = "Across the picture, from 0 (left) to 1 (right); an array draws one item for each value."
_Y = "Down the picture, from 0 (top) to 1 (bottom); an array draws one item for each value."
_ADD = "On: the colour is added to the pixels under it (lighter); off: it covers them."
_OPACITY = "How opaque the drawing is, from 0 (invisible) to 1 (it covers the picture); an array gives each item its own."
_COLOR = "The colour drawn; an array of colours gives each item its own."
_LINE = {
    "x1": "Where each line starts across the picture, from 0 (left) to 1 (right); an array draws several.",
    "y1": "Where each line starts down the picture, from 0 (top) to 1 (bottom); an array draws several.",
    "x2": "Where each line ends across the picture, from 0 (left) to 1 (right).",
    "y2": "Where each line ends down the picture, from 0 (top) to 1 (bottom).",
    "color": _COLOR,
    "mode addition": _ADD,
    "antialiased": "On: the lines' edges are smoothed; off: hard pixel steps (faster).",
    "limit size": "Lines longer than this part of the picture's width or height, from 0 to 1, are left out; 1 draws them all.",
}
_CORNER = {
    "x1": "The left edge (first corner) across the picture, from 0 (left) to 1 (right); an array draws several.",
    "y1": "The top edge (first corner) down the picture, from 0 (top) to 1 (bottom); an array draws several.",
    "x2": "The right edge (second corner) across the picture, from 0 (left) to 1 (right).",
    "y2": "The bottom edge (second corner) down the picture, from 0 (top) to 1 (bottom).",
    "color": _COLOR,
    "opacity": _OPACITY,
}
_POINTS = {
    "x1": "The points across the picture, one value a point, from 0 (left) to 1 (right).",
    "y1": "The points down the picture, one value a point, from 0 (top) to 1 (bottom).",
    "color": "The colour drawn.",
    "opacity": "How opaque the drawing is, from 0 (invisible) to 1 (it covers the picture).",
    "smooth": "On: rounded curves through the middles of the sides; off: straight from point to point.",
}
HINTS.update({
    647: {"x": _X, "y": _Y, "color": _COLOR, "mode addition": _ADD},
    644: dict(_LINE),
    847: dict(_LINE, **{
        "x1": "The point across the picture, from 0 (left) to 1 (right); each new position draws a line from the last one.",
        "y1": "The point down the picture, from 0 (top) to 1 (bottom); each new position draws a line from the last one.",
        "x2": "The point's last position across, where the line starts.",
        "y2": "The point's last position down, where the line starts.",
        "reset": "Forgets the last position: the next one starts a new trail.",
    }),
    848: dict(_LINE, **{
        "x1": "The points across the picture, one value a point, from 0 (left) to 1 (right).",
        "y1": "The points down the picture, one value a point, from 0 (top) to 1 (bottom).",
        "reset": "Forgets the last point: the next frame's line starts afresh.",
    }),
    645: {k: v for k, v in _CORNER.items() if k != "opacity"},
    646: dict({k: v for k, v in _CORNER.items() if k != "opacity"}, **{"mode addition": _ADD}),
    648: dict(_CORNER),
    649: dict(_CORNER, thickness="The width of the outline, from 0 to 1 of the picture's size (0.01 is a thin line); an array gives each its own."),
    874: {
        "x1": "The centre of each disc across the picture, from 0 (left) to 1 (right); an array draws several.",
        "y1": "The centre of each disc down the picture, from 0 (top) to 1 (bottom); an array draws several.",
        "color": _COLOR,
        "opacity": _OPACITY,
        "diameter": "The width of each disc, from 0 to 1 of the picture's width; an array gives each its own.",
    },
    651: dict(_POINTS),
    652: dict(_POINTS, thickness="The width of the line, from 0 to 1 of the picture's size (0.01 is a thin line).",
             closed="On: the line goes back to the first point, closing the shape."),
    650: {
        "text": "The text written; each of its lines goes with the values of the arrays at its place.",
        "x": "How far the text moves across, from -1 (a whole width left) through 0 to 1 (a whole width right); an array places each line.",
        "y": "How far the text moves down, from -1 (a whole height up) through 0 (centred) to 1 (a whole height down); an array places each line.",
        "font size": "The height of the letters, from 1 to 1080 pixels; an array gives each line its own.",
        "color": _COLOR,
        "opacity": _OPACITY,
        "bold": "On: bold letters.",
        "italic": "On: slanted letters.",
        "underline": "On: the text is underlined.",
        "font": "The typeface of the text.",
        "h text align": "\"center\", \"left\" or \"right\": how the lines line up with each other and with \"X\".",
        "multi lines": "On: a line too long for the picture goes on on the next line.",
        "font list": "The typefaces the \"font\" list offers.",
    },
})


# ---- Pictures from files, cameras and the network ------------------------------------------------
MODULES.update({
    555: "Player Image shows still images from its list of files as video on \"video out\", one at a time: drop image files on its picture, then step with \"next\", \"previous\", \"next rand\", \"first\" or \"file number\". With \"rec\" on, it also saves the pictures arriving on \"video in\" as PNG files.",
    603: "Player Image Multi plays a folder of images as several image sequences at once: the images of \"folder\", in name order, are cut into \"number of layers\" equal parts; \"current frame\" picks the image shown in every part. \"video out\" gives all layers side by side in one wide picture, \"video preview out\" the layers added over each other.",
    553: "Player Flow shows a live video stream: a network address (http, rtsp, rtp), a capture device or any input the video libraries can open, typed into \"stream\"; \"stream format\" forces the input's format where it cannot be guessed.",
    671: "IP Camera shows the live stream of a network camera, typically its rtsp address typed into \"IP address\"; \"is playing\" lights while pictures arrive.",
    686: "NDI Camera receives an NDI source of the local network, chosen in its \"sources\" list, and gives its pictures on \"video out\" and its sound on its audio outlets.",
    798: "NDI Send publishes the pictures wired into it, and the sound of its two audio inlets, on the local network as an NDI source named \"name\", for other programs and machines to receive; \"active\" starts and stops it.",
    676: "Recorder writes the pictures wired into it into a movie file, \"file name\" in the folder \"path\", while \"record\" is on, at \"width\" x \"height\" pixels and \"framerate\" pictures a second. It has no picture outlet of its own.",
    865: "Panel OpenGL shows the pictures wired into it in a panel of its own in the patch's control panel, fitted into it with black bars where the shapes differ; when pictures stop coming the panel turns black after half a second. Its outlets give what the mouse does on the panel.",
    286: "Video Detect finds zones in the picture: what moved since the last picture (\"motion\"), or its bright or dark parts (\"light zones\", \"dark zones\"); it gives their positions, sizes and centre, a grid that lights where they are, and shows them over the picture in its panel.",
})

# ---- Pictures and colour arrays ---------------------------------------------------------------------
MODULES.update({
    584: "Video to Color Arr reads the pixels of a rectangle of the picture into a colour array, one colour a pixel, row by row (\"horizontal\") or column by column (\"vertical\"): a picture made into colours for LED strips and light fixtures.",
    761: "Video to Data Arr reads the brightness of the pixels of a rectangle of the picture into an array of numbers, from 0 (black) to 1 (white), one a pixel, row by row (\"horizontal\") or column by column (\"vertical\").",
    639: "Color Arr to Video paints a colour array into a picture of \"width\" x \"height\" pixels, one colour a pixel, row by row (\"horizontal\") or column by column (\"vertical\"); a short array repeats and a long one is cut.",
    604: "Video Mapper Multi cuts ranges of columns and ranges of rows out of the picture and packs them side by side into a new picture: \"map index x\" and \"map index y\" hold pairs of pixel positions (from, to), one pair a range.",
    585: "Color Display shows a colour array as a grid of coloured cells in the patch's control panel, for example to see what it will look like on an LED matrix.",
    499: "Transf Color makes colours that go with the colour at its inlet: its complement, two triadic partners, a colour readable over it, three lighter and two darker shades. Arrays of colours give arrays.",
    914: "Sat Lum changes how saturated and how light the colours at its inlet are: \"saturation\" and \"luminance\" at 0.5 keep them, lower values make them greyer or darker, higher ones stronger or lighter.",
    626: "3D to Video draws the points of a 3-D point array as a picture of \"width\" x \"height\" pixels, seen from the front: each point is a small square in \"pixel color\" at its x and y; z is not used.",
})

# ---- The inlets of the players, cameras and other modules that the words above leave out ------------
_SIZE_REDUCTION = "Makes the pictures smaller, to save work downstream: 1 keeps their size, 1/2 halves their width and height, down to 1/4."
_FIT_SETUP = "On: the pictures are fitted, with black bars, to the shape of the setup's video output; off: they keep their own shape."
_RECONNECT = "Connects to the stream again, as after a change of address."
_PLAYER_COMMON = {
    "size reduction factor": _SIZE_REDUCTION,
    "fit aspect ratio to setup out format": _FIT_SETUP,
    "next rand": "Goes to a file of the list chosen at random.",
    "first": "Goes back to the first file of the list.",
    "clear list": "Empties the list of files.",
    "number of files": "How many files the list holds.",
    "list comma text": "The list of files as one text, the names separated by commas; a text set here replaces the list.",
    "file number": "The file of the list shown or played, by its place in the list.",
    "show list": "Shows or hides the window of the list of files.",
    "add file name": "A file name to add to the list.",
}
HINTS.setdefault(871, {}).update(dict(_PLAYER_COMMON, **{
    "play loop": "On: at its end the file starts again; off: it plays once and stops.",
    "loop mode": "How a loop keeps time with the show: \"free loop\" at the file's own length, \"cycle\" with the transport's cycle, or to whole bars or beats of the tempo.",
    "auto restart": "On: a new file chosen in the list starts playing at once.",
    "pause": "On: the picture holds where it is; off: playing goes on from there.",
    "on activation": "\"play once\": the file plays from its start each time the patch starts; \"do nothing\": it waits.",
    "at the end": "What happens when the file ends: nothing, or the grid moves to its next section.",
    "play button mode": "\"play-replay\": the play button starts the file again from its start; \"play-stop\": it stops a playing file.",
    "enable audio": "On: the file's sound plays on the audio outlets; off: they are silent.",
    "jump to key frames": "On: a jump in the file lands on the nearest key frame, fast; off: it lands on the exact frame, slower.",
    "sync to grid section": "On: the file follows the position and length of its section of the grid.",
    "master timecode": "On: the show's timecode follows the file's position.",
    "is playing": "Lights while the player gives pictures.",
    "re-start trigger": "Flashes each time the file starts again from \"start pos\".",
    "fps": "The file's frame rate, in pictures a second.",
    "original duration": "The file's length at its own speed, in milliseconds.",
    "nb of frames": "How many pictures the file holds.",
    "codec": "The name of the video codec the file is coded with.",
    "current video buffer": "How full the player's queue of decoded pictures is, from 0 to 100 %.",
    "current audio buffer": "How much decoded sound waits to be played, from 0 to 100 % of a second.",
    "current frame num": "The number of the picture being shown.",
}))
HINTS.update({
    555: dict(_PLAYER_COMMON, **{
        "rec": "On: each picture arriving on \"video in\" is saved as a PNG file.",
        "rec one frame": "Saves the next picture arriving on \"video in\" as a PNG file.",
        "limit image size": "Makes images larger than this (HD Ready, Full HD, 4K or 8K) smaller to fit it; \"no limitation\" keeps them as they are.",
        "thumbnail out": "A small copy of the picture shown, for previews.",
        "add recorded images to list": "On: each image saved by \"rec\" is added to the list.",
    }),
    603: {
        "folder": "The folder whose images are played, in the order of their names.",
        "number of layers": "How many sequences the images are cut into, from 1 to 64; each shows side by side on \"video out\".",
        "current frame": "The image shown in each sequence, from 0 to the number of images in a sequence.",
        "number of files": "How many images the folder holds.",
        "number of frames": "How many images each sequence holds.",
        "video preview out": "The sequences added over each other in one picture, to see them together.",
        "dimmer": "How bright the pictures are, from 0 (black) to 1 (as they are).",
    },
    553: {
        "stream": "The address of the stream (such as http://, rtsp:// or rtp://) or the name of a capture device.",
        "stream format": "The input's format, for an input the libraries cannot guess; \"none\" lets them guess.",
        "reconnect": _RECONNECT,
        "trace all devices": "Writes the input formats and devices the video libraries know into the trace.",
        "size reduction factor": _SIZE_REDUCTION,
        "fit aspect ratio to setup out format": _FIT_SETUP,
        "dimmer": "How bright the pictures are, from 0 (black) to 1 (as they are).",
    },
    671: {
        "ip address": "The camera's stream address, such as rtsp://192.168.1.64:554/stream1.",
        "use tcp": "On: the stream comes over TCP, steadier on a busy network; off: over UDP, with less delay.",
        "reconnect": _RECONNECT,
        "is playing": "Lights while pictures arrive from the camera.",
        "size reduction factor": _SIZE_REDUCTION,
        "fit aspect ratio to setup out format": _FIT_SETUP,
        "dimmer": "How bright the pictures are, from 0 (black) to 1 (as they are).",
    },
    686: {
        "sources": "The NDI sources found on the network; the one chosen is received.",
        "cameras list": "The names of the sources found, as one text.",
        "refresh list": "Looks for the NDI sources of the network again.",
        "audio buffer size": "How much sound is kept waiting before it plays, in samples (up to 8191): more is steadier, less has less delay.",
        "fps": "The source's frame rate, in pictures a second.",
        "width": "The received picture's width in pixels.",
        "height": "The received picture's height in pixels.",
    },
    798: {
        "active": "On: the source is published on the network; off: it is withdrawn.",
        "name": "The name other programs see the source under.",
        "format": "The size the pictures are sent at: 1920 x 1080, 1280 x 720 or 640 x 480.",
        "mode": "What is sent: the pictures only, pictures and sound, or the sound only.",
    },
    676: {
        "width": "The width of the recorded film, from 50 to 3840 pixels; pictures of another shape are fitted into it with black bars.",
        "height": "The height of the recorded film, from 50 to 2160 pixels.",
        "framerate": "How many pictures a second the film holds, from 10 to 60.",
        "path": "The folder the film is written into.",
        "file name": "The name of the film's file.",
        "record": "On: recording starts into a new file; off: the file is closed. The settings above apply to the next recording.",
        "time": "How long the recording has run, in milliseconds.",
        "real framerate": "How many pictures a second really arrived while recording.",
    },
    505: {
        "camera": "The camera whose pictures are given, from the cameras of this computer.",
    },
    286: {
        "detect mode": "\"motion\": the parts that changed since the last picture; \"light zones\": the bright parts; \"dark zones\": the dark parts.",
        "threshold": "How strong a change, or how bright or dark a part, must be to make a zone, from 0 to 256.",
        "group tolerance": "Zones closer than this many pixels are joined into one, from 0 to 1000.",
        "grid size w": "How many cells across the grid of \"grid out\" has, from 1 to 100.",
        "grid size h": "How many cells down the grid of \"grid out\" has, from 1 to 100.",
        "accurate mode": "On: each cell of the grid lights from 0 to 1 by how near it is to a zone's centre, and fades; off: a cell is 1 when a zone touches it.",
        "luminance": "The average brightness of the picture, from 0 to 255.",
        "max value": "The strongest value the search found in the picture.",
        "nb zones found": "How many zones were found.",
        "detected": "One value a zone: 1 for each zone found, 0 when none is found; the separate outlet of a zone flashes when it is found.",
        "zones x": "The centre of each zone across the picture, from 0 (left) to 1 (right).",
        "zones y": "The centre of each zone down the picture, from 0 (top) to 1 (bottom).",
        "surfaces": "The size of each zone, as a part of the whole picture, from 0 to 1.",
        "barycenter x": "The average centre of the zones across the picture, from 0 to 1.",
        "barycenter y": "The average centre of the zones down the picture, from 0 to 1.",
        "grid out": "The cells of the grid, row by row from the top: 1 (or up to 1 in \"accurate mode\") where a zone is, 0 elsewhere.",
        "zone x": "The centre of this zone across the picture, from 0 to 1.",
        "zone y": "The centre of this zone down the picture, from 0 to 1.",
        "surface": "The size of this zone, as a part of the whole picture, from 0 to 1.",
    },
    514: {
        "pixels": "How many rows and columns are left out between two kept ones, from 0 (the picture as it is) to 8.",
        "backcolor": "The colour of the rows and columns left out.",
        "only lines": "On: only rows are left out, each kept row whole.",
    },
    556: {
        "amount": "How strong the grain is, from 0 (none) to 1 (the strongest); 0.2 at first.",
        "black and white": "On: the grain is grey, the same on the red, green and blue of a pixel; off: coloured.",
    },
    575: {"ratio": "The shape kept, as width to height: 16:9, 4:3, 1:1 or another; the picture is cropped to it."},
    548: {"keep aspect ratio": "On: the picture is cropped to the new shape before it is scaled, so nothing is squeezed; off: it is stretched to the new size."},
    628: {"nb iterations": "By how many pixels the white areas grow, from 1 to 20."},
    629: {"nb iterations": "By how many pixels the white areas shrink, from 1 to 20."},
    630: {"width": "How wide the edges kept are, from 1 to 20 pixels."},
    660: {"split light": "How strong the effect is, from 0 (the picture as it is) to 1 (the strongest, in five steps)."},
    682: {
        "lens center x": "The lens's centre across the picture, from 0 (left) to 1 (right).",
        "lens center y": "The lens's centre down the picture, from 0 (top) to 1 (bottom).",
        "lens radius": "The lens's size, from 0 to 1 of the picture's shorter side; outside it the picture stays as it is.",
        "lens factor x": "From -1 to 1: positive values swell the middle of the lens across, negative values pinch it.",
        "lens factor y": "From -1 to 1: positive values swell the middle of the lens down, negative values pinch it.",
    },
    584: {
        "start idx x": "The first column read, from 0 (the left edge) up, in pixels.",
        "end idx x": "The last column read, in pixels; a column past the picture's edge reads the last one.",
        "start idx y": "The first row read, from 0 (the top) down, in pixels.",
        "end idx y": "The last row read, in pixels; a row past the picture's edge reads the last one.",
        "scan direction": "\"horizontal\": the array runs row by row, left to right; \"vertical\": column by column, top to bottom.",
        "color array": "The colours read, one a pixel.",
    },
    639: {
        "color array": "The colours painted, one a pixel.",
        "width": "The picture's width, from 1 to 16384 pixels.",
        "height": "The picture's height, from 1 to 16384 pixels.",
        "scan direction": "\"horizontal\": the colours fill the picture row by row, left to right; \"vertical\": column by column, top to bottom.",
    },
    604: {
        "map index x": "Pairs of column numbers, in pixels: each pair (from, to) is a range of columns kept, placed side by side in the order of the pairs.",
        "map index y": "Pairs of row numbers, in pixels: each pair (from, to) is a range of rows kept, placed one under the other in the order of the pairs.",
    },
    585: {
        "color array": "The colours shown, one a cell.",
        "scan direction": "\"horizontal\": the colours fill the grid row by row; \"vertical\": column by column.",
        "num of lines": "How many cells down the grid has.",
        "num of rows": "How many cells across the grid has.",
    },
    499: {
        "color in": "The colour (or array of colours) the others are made from.",
        "complementary": "The opposite colour on the colour wheel.",
        "triadic": "The colours a third and two thirds of the way round the colour wheel.",
        "contrasted": "A light or a dark colour, whichever reads better as text over the colour.",
        "lighter": "The colour a little lighter.",
        "very lighter": "The colour much lighter.",
        "hi lighter": "The colour almost white.",
        "darker": "The colour a little darker.",
        "very darker": "The colour much darker.",
    },
    914: {
        "color in": "The colour (or array of colours) changed.",
        "saturation": "From 0 (grey) through 0.5 (as it is) to 1 (twice as saturated).",
        "luminance": "From 0 (black) through 0.5 (as it is) to 1 (four times lighter).",
        "color out": "The colours changed.",
    },
    626: {
        "3d array in": "The points drawn: a 3-D point array, x and y from 0 to 1 across and down the picture.",
        "pixel color": "The colour of the points; an array gives each point its own.",
        "width": "The picture's width, from 10 to 4096 pixels.",
        "height": "The picture's height, from 10 to 2160 pixels.",
    },
})
HINTS.update({
    761: dict({k: v for k, v in HINTS[584].items() if k != "color array"},
              **{"data array": "The brightness of each pixel read, from 0 (black) to 1 (white)."}),
    645: dict(HINTS[645], **{"mode addition": "Not used by the filled rectangle: it always covers the pixels under it."}),
})
HINTS.setdefault(687, {}).update({
    "speed": "How fast the shader's time runs, from 0 (it stands still) through 1 (real time) to 10.",
    "restart": "Sets the shader's time back to 0, as when it starts.",
    "open shader editor": "Opens or closes the editor of the shader's text.",
    "render width": "The width of the picture drawn, from 40 to 4096 pixels.",
    "render height": "The height of the picture drawn, from 40 to 2160 pixels.",
    "file name": "A fragment shader file (.fs, an ISF file) to load into the module.",
})

# ---- Pictures made into laser and 3-D points ----------------------------------------------------
MODULES.update({
    627: "Video To Laser traces the outlines of the bright shapes of the picture (brighter than \"threshold\") and gives them as a laser frame: the points of each outline in \"frame color\", with blanked points where the beam jumps from one outline to the next. Its video outlet shows the outlines it traced.",
    668: "Video To 3D Points gives one 3-D point for each pixel of the picture brighter than \"threshold\", at its place across and down the picture (0 to 1) and in its colour, for the 3-D modules. Its video outlet shows the smaller picture it read.",
})
_TO_POINTS = {
    "threshold": "How bright a pixel must be to count, from 0 (all but black) to 1 (none); 0.4 at first.",
    "size precision": "The picture is made this many pixels square before it is read, from 10 to 500: more gives finer points and more work.",
}
HINTS.update({
    627: dict(_TO_POINTS, **{
        "threshold": "The brightness, from 0 to 1, that parts the picture into shapes (at or above it) and background (below); 0.4 at first.",
        "dwell": "How many blanked points stand at each end of an outline, from 0 to 100, so that the beam settles before and after drawing it.",
        "min line size": "Outlines of this many pixels or fewer are left out, from 0 to 100.",
        "frame color": "The colour the outlines are drawn in; a transparent colour blanks every point.",
        "laser xyz": "The laser points: x, y and z of each, x and y from 0 to 1 across and down the picture.",
        "laser status": "One value a point: 1 where the beam draws, 0 where it is blanked.",
        "laser colors": "The colour of each laser point.",
    }),
    668: dict(_TO_POINTS, **{
        "xyz": "The points: x and y from 0 to 1 across and down the picture, z always 0.5; three values a point.",
        "colors": "The colour of each point, that of its pixel.",
    }),
})

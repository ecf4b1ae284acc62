"""Each location's own articles: the things of its trade that only its
customers ask for (a record shop's records and sleeves, a barber's combs and
razors). Each entry is (picture, group number, name, plural): the picture is
art/rounds/items/<picture>.svg, drawn by hand like the other item pictures
(64 x 64 view box shown at 72 x 72, outlined in the palette's ink), and the
group number is the item's "groupIDnum", so it must never change. Location
n's numbers run from 100 + 20 (n - 1); a picture drawn earlier for the
shared library and moved here keeps its first number. In other locations
these pictures stand in as clutter."""

TRADES = {
    # 1, Lemonade Stand: 100-119
    "LEM": [
        ("pitcher", 100, "Pitcher", "Pitchers"),
        ("straw", 101, "Straw", "Straws"),
        ("squeezer", 102, "Lemon Squeezer", "Lemon Squeezers"),
        ("pricesign", 103, "Price Sign", "Price Signs"),
        ("icecube", 104, "Ice Cube", "Ice Cubes"),
        ("sugarbowl", 105, "Sugar Bowl", "Sugar Bowls"),
        ("lemonslice", 106, "Lemon Slice", "Lemon Slices"),
        ("cashbox", 107, "Cash Box", "Cash Boxes"),
        ("papercup", 108, "Paper Cup", "Paper Cups"),
        ("lemoncrate", 109, "Crate of Lemons", "Crates of Lemons"),
        ("cooler", 110, "Cooler", "Coolers"),
        ("tipjar", 111, "Tip Jar", "Tip Jars"),
        # Drawn for the shared library before the trades had their own
        # articles: they keep their first group numbers.
        ("lemon", 42, "Lemon", "Lemons"),
        ("glass", 31, "Glass of Lemonade", "Glasses of Lemonade"),
    ],

    # 2, Bicycle Shop: 120-139
    "BIK": [
        ("pump", 120, "Bicycle Pump", "Bicycle Pumps"),
        ("chain", 121, "Bicycle Chain", "Bicycle Chains"),
        ("saddle", 122, "Saddle", "Saddles"),
        ("basket", 123, "Bicycle Basket", "Bicycle Baskets"),
        ("reflector", 124, "Reflector", "Reflectors"),
        ("handlebars", 125, "Handlebars", "Sets of Handlebars"),
        ("pedal", 126, "Pedal", "Pedals"),
        ("helmet", 127, "Helmet", "Helmets"),
        ("oilcan", 128, "Oil Can", "Oil Cans"),
        ("sprocket", 129, "Sprocket", "Sprockets"),
        ("bikelamp", 130, "Bicycle Lamp", "Bicycle Lamps"),
        ("bikehorn", 131, "Bulb Horn", "Bulb Horns"),
    ],

    # 3, Ice-Cream Parlour: 140-159
    "ICE": [
        ("scoop", 140, "Ice-Cream Scoop", "Ice-Cream Scoops"),
        ("sundae", 141, "Sundae", "Sundaes"),
        ("wafer", 142, "Fan Wafer", "Fan Wafers"),
        ("sprinkles", 143, "Sprinkles Shaker", "Sprinkles Shakers"),
        ("bananasplit", 144, "Banana Split", "Banana Splits"),
        ("popsicle", 145, "Ice Lolly", "Ice Lollies"),
        ("milkshake", 146, "Milkshake", "Milkshakes"),
        ("icetub", 147, "Ice-Cream Tub", "Ice-Cream Tubs"),
        ("saucebottle", 148, "Sauce Bottle", "Sauce Bottles"),
        ("creamcan", 149, "Cream Can", "Cream Cans"),
        ("icecup", 150, "Ice-Cream Cup", "Ice-Cream Cups"),
        ("conestack", 151, "Stack of Cones", "Cone Stacks"),
        # Drawn for the shared library before the trades had their own
        # articles: they keep their first group numbers.
        ("icecream", 37, "Ice-Cream Cone", "Ice-Cream Cones"),
    ],

    # 4, Record Shop: 160-179
    "REC": [
        ("sleeve", 160, "Record Sleeve", "Record Sleeves"),
        ("headphones", 161, "Headphones", "Pairs of Headphones"),
        ("cassette", 162, "Cassette", "Cassettes"),
        ("speaker", 163, "Loudspeaker", "Loudspeakers"),
        ("jukebox", 164, "Jukebox", "Jukeboxes"),
        ("microphone", 165, "Microphone", "Microphones"),
        ("radio", 166, "Radio", "Radios"),
        ("gramophone", 167, "Gramophone", "Gramophones"),
        ("tapereel", 168, "Tape Reel", "Tape Reels"),
        ("turntable", 169, "Record Player", "Record Players"),
        ("metronome", 170, "Metronome", "Metronomes"),
        ("sheetmusic", 171, "Sheet Music", "Sheets of Music"),
        # Drawn for the shared library before the trades had their own
        # articles: they keep their first group numbers.
        ("record", 53, "Record", "Records"),
    ],

    # 5, Locksmith's: 180-199
    "LOC": [
        ("keyblank", 180, "Key Blank", "Key Blanks"),
        ("cylinder", 181, "Lock Cylinder", "Lock Cylinders"),
        ("keyring", 182, "Bunch of Keys", "Bunches of Keys"),
        ("doorknob", 183, "Doorknob", "Doorknobs"),
        ("keyplate", 184, "Keyhole Plate", "Keyhole Plates"),
        ("file", 185, "File", "Files"),
        ("hinge", 186, "Hinge", "Hinges"),
        ("combolock", 187, "Combination Padlock", "Combination Padlocks"),
        ("keytag", 188, "Key Tag", "Key Tags"),
        ("doorbolt", 189, "Door Bolt", "Door Bolts"),
        ("safe", 190, "Safe", "Safes"),
        ("screwdriver", 191, "Screwdriver", "Screwdrivers"),
        # Drawn for the shared library before the trades had their own
        # articles: they keep their first group numbers.
        ("padlock", 47, "Padlock", "Padlocks"),
    ],

    # 6, Newsstand: 200-219
    "NEW": [
        ("magazine", 200, "Magazine", "Magazines"),
        ("comic", 201, "Comic Book", "Comic Books"),
        ("postcard", 202, "Postcard", "Postcards"),
        ("stamp", 203, "Stamp", "Stamps"),
        ("crossword", 204, "Crossword", "Crosswords"),
        ("ticket", 205, "Ticket", "Tickets"),
        ("gumpacket", 206, "Pack of Gum", "Packs of Gum"),
        ("map", 207, "Folded Map", "Folded Maps"),
        ("chocolate", 208, "Chocolate Bar", "Chocolate Bars"),
        ("matchbox", 209, "Matchbox", "Matchboxes"),
        ("lollipop", 210, "Lollipop", "Lollipops"),
        ("filmroll", 211, "Roll of Film", "Rolls of Film"),
        # Drawn for the shared library before the trades had their own
        # articles: they keep their first group numbers.
        ("newspaper", 46, "Newspaper", "Newspapers"),
    ],

    # 7, Drive-In Diner: 220-239
    "DRI": [
        ("hamburger", 220, "Hamburger", "Hamburgers"),
        ("hotdog", 221, "Hot Dog", "Hot Dogs"),
        ("fries", 222, "Carton of Fries", "Cartons of Fries"),
        ("ketchup", 223, "Ketchup Bottle", "Bottles of Ketchup"),
        ("doughnut", 224, "Doughnut", "Doughnuts"),
        ("rollerskate", 225, "Roller Skate", "Roller Skates"),
        ("projector", 226, "Film Projector", "Film Projectors"),
        ("pancakes", 227, "Pancake Stack", "Stacks of Pancakes"),
        ("coffeepot", 228, "Coffee Pot", "Coffee Pots"),
        ("toycar", 229, "Toy Car", "Toy Cars"),
        ("chefshat", 230, "Chef's Hat", "Chef's Hats"),
        ("spatula", 231, "Spatula", "Spatulas"),
    ],

    # 8, Dormitory: 240-259
    "DOR": [
        ("pillow", 240, "Pillow", "Pillows"),
        ("slippers", 241, "Slippers", "Pairs of Slippers"),
        ("pennant", 242, "Pennant", "Pennants"),
        ("desklamp", 243, "Desk Lamp", "Desk Lamps"),
        ("toothbrush", 244, "Toothbrush", "Toothbrushes"),
        ("backpack", 245, "Backpack", "Backpacks"),
        ("pyjamatop", 246, "Pyjama Top", "Pyjama Tops"),
        ("hairbrush", 247, "Hairbrush", "Hairbrushes"),
        ("piggybank", 248, "Piggy Bank", "Piggy Banks"),
        ("hotwaterbottle", 249, "Hot-Water Bottle", "Hot-Water Bottles"),
        ("nightcap", 250, "Nightcap", "Nightcaps"),
        ("coathanger", 251, "Coat Hanger", "Coat Hangers"),
        # Drawn for the shared library before the trades had their own
        # articles: they keep their first group numbers.
        ("teddybear", 70, "Teddy Bear", "Teddy Bears"),
    ],

    # 9, Summer Camp: 260-279
    "SUM": [
        ("tent", 260, "Tent", "Tents"),
        ("paddle", 261, "Canoe Paddle", "Canoe Paddles"),
        ("marshmallow", 262, "Marshmallow Stick", "Marshmallow Sticks"),
        ("binoculars", 263, "Binoculars", "Pairs of Binoculars"),
        ("canteen", 264, "Canteen", "Canteens"),
        ("pinecone", 265, "Pine Cone", "Pine Cones"),
        ("campfire", 266, "Campfire", "Campfires"),
        ("fishingrod", 267, "Fishing Rod", "Fishing Rods"),
        ("sleepingbag", 268, "Sleeping Bag", "Sleeping Bags"),
        ("torch", 269, "Torch", "Torches"),
        ("whistle", 270, "Whistle", "Whistles"),
        ("butterflynet", 271, "Butterfly Net", "Butterfly Nets"),
    ],

    # 10, Curio Cabinet: 280-299
    "CUR": [
        ("fossil", 280, "Fossil", "Fossils"),
        ("globe", 281, "Globe", "Globes"),
        ("telescope", 282, "Telescope", "Telescopes"),
        ("musicbox", 283, "Music Box", "Music Boxes"),
        ("cameo", 284, "Cameo", "Cameos"),
        ("locket", 285, "Locket", "Lockets"),
        ("shipbottle", 286, "Ship in a Bottle", "Bottled Ships"),
        ("peacockfeather", 287, "Peacock Feather", "Peacock Feathers"),
        ("geode", 288, "Geode", "Geodes"),
        ("oillamp", 289, "Oil Lamp", "Oil Lamps"),
        ("mask", 290, "Carnival Mask", "Carnival Masks"),
        ("medal", 291, "Medal", "Medals"),
    ],

    # 11, Barber Shop: 300-319
    "BAR": [
        ("straightrazor", 300, "Cut-Throat Razor", "Cut-Throat Razors"),
        ("barberpole", 301, "Barber's Pole", "Barber's Poles"),
        ("clippers", 302, "Hair Clipper", "Hair Clippers"),
        ("cologne", 303, "Cologne Bottle", "Bottles of Cologne"),
        ("strop", 304, "Razor Strop", "Razor Strops"),
        ("hairdryer", 305, "Hair Dryer", "Hair Dryers"),
        ("barberchair", 306, "Barber's Chair", "Barber's Chairs"),
        ("razorblade", 307, "Razor Blade", "Razor Blades"),
        ("spraybottle", 308, "Spray Bottle", "Spray Bottles"),
        ("safetyrazor", 309, "Safety Razor", "Safety Razors"),
        ("pomade", 310, "Tin of Pomade", "Tins of Pomade"),
        ("moustache", 311, "False Moustache", "False Moustaches"),
        # Drawn for the shared library before the trades had their own
        # articles: they keep their first group numbers.
        ("comb", 21, "Comb", "Combs"),
        ("shavingbrush", 59, "Shaving Brush", "Shaving Brushes"),
    ],

    # 12, Cupboard: 320-339
    "CUB": [
        ("jamjar", 320, "Jam Jar", "Jam Jars"),
        ("flourbag", 321, "Bag of Flour", "Bags of Flour"),
        ("rollingpin", 322, "Rolling Pin", "Rolling Pins"),
        ("whisk", 323, "Whisk", "Whisks"),
        ("grater", 324, "Grater", "Graters"),
        ("tincan", 325, "Tin Can", "Tin Cans"),
        ("peppermill", 326, "Pepper Mill", "Pepper Mills"),
        ("kettle", 327, "Kettle", "Kettles"),
        ("eggcup", 328, "Egg Cup", "Egg Cups"),
        ("fryingpan", 329, "Frying Pan", "Frying Pans"),
        ("honeypot", 330, "Honey Pot", "Honey Pots"),
        ("ovenmitt", 331, "Oven Glove", "Oven Gloves"),
    ],
}

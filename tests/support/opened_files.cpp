#include "support/opened_files.h"

#include "support/test_pictures.h"

// File names of the pictures from load-order index first up to (not with) end.
std::vector<std::string> FileNames(int first, int end) {
    const std::vector<PictureRecipe> recipes = StandardPictures();
    std::vector<std::string> names;
    for (int index = first; index < end; ++index) {
        names.push_back(std::string(recipes[index].name) + ".bmp");
    }
    return names;
}

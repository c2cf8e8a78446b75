def colour(name):
    """Returns the colour's code."""
    return {'red': 1, 'blue': 2}.get(name, 0)

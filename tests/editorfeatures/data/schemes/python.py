# Greets the world.
import sys


@staticmethod
def greet(name, count=42, ratio=0.5):
    """Says hello
    over two lines."""
    text = f"Hello {name}" + 'and others'
    return text * count if ratio > 0 else None


class Greeter:
    '''A greeter.'''

    def run(self):
        return greet(sys.argv[0]) or True

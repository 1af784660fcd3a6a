-- A HUD button under the pointer: glints that wink round it (drawn with
-- the button's picture, so dLocus is the picture's centre). Emits while
-- gActive is 1.
pAge = Allocate(1)
SetNumParticles(60)
SetTexture("images/puzzles/fx/sparkle.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(dLocus + f2dRadius(26))
pScale:Init(fRange(0.25, 0.6))
pColor:Init(Color(1, 0.96, 0.8, 1))
pAge:Anim(pAge + fAge())
pColor:Anim(fAlpha(Color(1, 0.96, 0.8, 1), fFade(pAge, 0, 150, 1, 500, 0)))
Anim(fExpire(fLess(500, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(26, seconds * 1000)) end
end
